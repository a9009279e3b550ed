// Game object resources (".gao"): a header with a section mask that is also the object's flag word,
// then the sections that mask names, decoded strictly into a new registered game object. Everything
// else an object names (parents, children, linked objects, graphic objects, AI model, animation data,
// navigation links, typed records) is queued as a further request into the object's slots.
//
// Two layouts: compact while the loader streams a pack, full otherwise. Any shortfall throws a runtime
// error "GAO <key> (mask <mask>): ..." after releasing the half-decoded object; a missing or short
// resource, or one without the ".gao" tag, gives null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource {

class GameResourceLoader;

// The decoder's position in one resource, with the key and mask its messages name.
struct GaoCursor {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* buffer = nullptr;
    std::uint32_t key = 0;
    std::uint32_t mask = 0;

    std::size_t Offset() const { return static_cast<std::size_t>(at - buffer); }
    // Throws "truncated section at byte <offset> (needs <n> bytes)" unless n bytes remain.
    void Require(std::size_t n) const;
    void Skip(std::size_t n);
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    float F32();
    // A name field: u32 length n, n bytes; the name is the bytes up to the first NUL.
    void ReadString(std::string& out);
};

// Formats "GAO %08X (mask %08X): <message>" (the message cut to 96 bytes, the whole to 256) and throws
// it as a runtime error.
[[noreturn]] void ThrowGameObjectError(std::uint32_t key, std::uint32_t mask, const std::string& message);

// The deserializer: reads the resource of the request being resolved and decodes it under the key as
// queued (Requests::CurrentKey).
void* LoadGameObject(GameResourceLoader& loader, std::uint32_t identity);
// Decodes a resource's bytes; null for fewer than 16 bytes or another tag.
vur::ziz::GameObject* DecodeGameObject(GameResourceLoader& loader, std::uint32_t key,
                                       const std::vector<std::uint8_t>& buffer);

} // namespace Engine::Resource
