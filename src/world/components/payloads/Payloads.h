// The per-kind payloads of modifier sections: the game-object decoder makes a modifier's default payload,
// then has its section read; destroying an object (or dropping a masked section, or replacing modifiers by
// a template's) releases the payload before the record goes.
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

// Makes the default payload of the modifier's kind and sets the kind's creation bits; false when the kind
// is not accepted in the running game (a kind-48 owner also needs child objects and a visual). Throws a
// logic error "Water surface construction requires the CPU projection session" for kind 21 without one.
bool CreatePayload(vur::ziz::GameObject* object, Modifier* modifier);
// Reads the section payload at cursor and advances it: -1 when the section is truncated, carries a value
// its layout rejects, or its payload is missing; otherwise 0, except kind 5, which gives the bytes it
// consumed (4 in the full layout, 0 in the compact one). The loader's pack flag selects the layout.
int ReadPayload(Resource::GameResourceLoader& loader, const std::uint8_t*& cursor, const std::uint8_t* end,
                std::uint32_t kind, Modifier* modifier, vur::ziz::GameObject* object);
// The kind's release steps: what the payload holds elsewhere is given back and the payload is freed. The
// time goes to effect sets only.
void ReleasePayload(vur::ziz::GameObject* object, Modifier* modifier, float seconds);

} // namespace Engine::World::Components
