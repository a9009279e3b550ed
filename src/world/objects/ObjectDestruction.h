// Destruction of a registered game object: its script hears event 6, every reference that other
// records, objects and services keep to it is dropped, the members its flag word stands for are
// released, its broad-phase volume is taken out, and the registry frees it. A visual that the renderer
// may still interpolate (flag 0x20000, or any destruction inside one that defers) goes to the deferred
// visual release ring and is freed four render frames later. Callers take the object out of their
// worlds' lists first. Main thread, or the world loader thread while the main thread waits.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {

// pump: the destruction may hand over its time slice or keep the loading screen alive between its
// steps (world unload). A null object, or one that is not live in the registry, is left alone.
void DestroyObject(vur::ziz::GameObject* object, std::uint8_t pump);

// Takes a live object out of the lists of the current world and of its home world (a pack world it was
// loaded into), each when it is live; handlers that run meanwhile may destroy the object, which is then
// left alone.
void RemoveFromWorlds(vur::ziz::GameObject* object);

// While one lives, destructions leave the walks over every live object that each of them needs (other
// objects letting go of it, the release of an AI instance whose last holder went) to the end of the
// outermost one, which walks once for all: destroying a world's objects costs about as much per object
// for a large world as for a small one. Objects destroyed meanwhile stay named by other objects until
// then; they are not freed before it either, as destructions in bulk run inside a deferral of the
// registry.
class BulkDestruction {
public:
    BulkDestruction();
    ~BulkDestruction();
    BulkDestruction(const BulkDestruction&) = delete;
    BulkDestruction& operator=(const BulkDestruction&) = delete;
};

// The objects of a world that goes away: each listed object is destroyed (a part object goes with its
// parent) and its entry emptied, inside one deferral of the registry, so the objects are freed together
// at its end. between (null: nothing) runs before each listed object, the unload's yield; pump (null: 0)
// gives each destruction its pump byte, read anew for every object.
void DestroyListedObjects(vur::ziz::WorldContainer& world, void (*between)(), std::uint8_t (*pump)());

} // namespace Engine::World
