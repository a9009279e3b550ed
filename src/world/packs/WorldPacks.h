// Loading world packs into the super world. A pack is named by one key: a world-list entry of the main
// archive or a ".wol" list pack (world/packs/WorldListPack.h), whose worlds are loaded and merged
// together; its representative world stands for the pack (the player's home world, the texture group).
//
// Directly, on the main thread: the worlds of earlier direct loads that the pack does not name are
// unloaded, the others loaded and merged one by one. Streamed, on the loader thread inside a streaming
// slice: the pack's worlds are compared with the streamer's world sets, only missing worlds are loaded,
// unwanted ones unloaded, and the loaded ones merged at the end.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

// Loads the pack of a key: streamed (on the loader thread, onLoader set, with a streamer) or directly.
// The super world, or null.
vur::ziz::WorldContainer* LoadWorldPack(std::uint32_t key, bool onLoader);

// The representative world of the pack loaded last (null when it yielded none).
vur::ziz::WorldContainer* LastPackWorld();

// Every valid object of the super world not yet reset (and not a spawned copy) has its AI and animation
// reset and takes events; objects with flag 0x40 turn their two resource-key references into tokens.
void RunPackObjectPass(vur::ziz::WorldContainer* superWorld);

} // namespace Engine::World
