// Spawning a game object as a copy of another (a projectile from its prototype, a part of an animated
// copy, an object streamed into another world): the copy shares what the template only refers to (type
// records, materials, the parts record, the light node, collision parts) and gets private copies of what
// each object owns (its AI instance and variables, its modifiers, its collision shape set and set list),
// joins a world and is registered for the rewind. It is not initialised; callers that need that call
// InitializeLoadedObject themselves. Main thread.
#pragma once

#include <cstdint>

namespace Engine::Resource {
class GameResourceLoader;
}
namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {

// The copy carries the template's flag word plus 0x20000 (the mark of a spawned copy, whose visual is
// released late); position, when not null, is the copy's new translation (three floats). The two
// reserved values are not used. Never null; an exhausted registry throws its length error.
vur::ziz::GameObject* SpawnObjectFromTemplate(Resource::GameResourceLoader& loader,
                                              vur::ziz::WorldContainer& world,
                                              const vur::ziz::GameObject& templateObject,
                                              std::uint32_t reserved1, std::uint32_t reserved2,
                                              const float* position);

} // namespace Engine::World
