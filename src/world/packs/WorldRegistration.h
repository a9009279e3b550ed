// The worlds of loaded packs: each stays a world container of its own, registered with the resource
// loader, while its objects are merged into the super world. An object listed by several loaded worlds
// counts them (its world count) and leaves the super world with the last of them.
//
//   vur::ziz::WorldContainer* world = LoadWorldResource(key);   // loaded, objects initialised
//   vur::ziz::WorldContainer::MergeWorld(superWorld, world);    // objects enter the super world
//   Streaming::DetachWorld(world);                              // and leave it again
//   UnloadPackWorld(world);                                     // torn down, unregistered
//
// Main thread, or the loader thread in its slice; the budget checks are where the other thread may run.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World {

// Loads one ".ziz" world through the request queue and initialises and adds its objects; null when the
// resource yields no world (also without a resource loader).
vur::ziz::WorldContainer* LoadWorldResource(std::uint32_t key);
// The world the resource loader holds for a key's identity; null when none.
vur::ziz::WorldContainer* LoadedWorldOf(std::uint32_t key);
// Whether the key resolves to an identity.
bool KeyResolves(std::uint32_t key);

// Tears a detached world down (its objects destroyed, its lists freed, the container taken out of the
// world registry) and unregisters it from the resource loader.
void UnloadPackWorld(vur::ziz::WorldContainer* world);

// A budget check: the loader thread yields when its slice is over, other threads pump the loading
// screen.
void PackBudgetCheck();

} // namespace Engine::World

namespace Engine::World::Streaming {

// Takes a world out of the super world: resource handles forget it, its objects lose one world count
// and leave the super world at 0, and its navigation leaves the super world's.
void DetachWorld(vur::ziz::WorldContainer* world);
// The objects that only this loaded world lists hear event 8 (when activated) and lose their
// registered byte.
void NotifyWorldUnload(std::uint32_t key);

} // namespace Engine::World::Streaming
