// The per-kind payloads of modifier sections: the object decoder makes a modifier's default payload,
// then has its section read. The modifier kinds are not built yet: every kind is refused, so an object
// with a modifier chain fails to load with a clear message instead of misreading the sections.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::World::Components {

struct Modifier;

// Makes the default payload of the modifier's kind; false when the kind is not supported in the
// current game (today: every kind).
bool CreatePayload(vur::ziz::GameObject* object, Modifier* modifier);
// Reads the section payload at cursor and advances it; a negative result means truncated or
// unsupported (today: always).
int ReadPayload(Resource::GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                std::uint32_t kind, Modifier* modifier, vur::ziz::GameObject* object);
// Frees or detaches the modifier's payload before the modifier is destroyed.
void ReleasePayload(vur::ziz::GameObject* object, Modifier* modifier, float seconds);

} // namespace Engine::World::Components
