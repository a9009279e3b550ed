// Loading world packs into the super world.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

// Loads the pack of a key: streamed (on the loader thread, onLoader set, with a streamer) or directly.
// The super world, or null.
vur::ziz::WorldContainer* LoadWorldPack(std::uint32_t key, bool onLoader);

} // namespace Engine::World
