// Ending an object's animation: releasing its sets, track states, layers, blend state, bone objects,
// skeleton source and part binding (when the object is destroyed, its world unloaded or its animated
// flag switched off), putting the animation fields back to their initial values, and switching a layer
// between eight track states and one when the object's group flag changes. Main thread, or the world
// loader thread while the main thread waits for it; with the yield flag, release hands control to the
// loading screen or the loader's time slices between its steps.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackGroup;
struct TrackState;

// How SetLayerGroupMode switches a layer: the new group bit, and whether the layer's states own their
// channel sets (single-animation mode), which then go with the states.
struct LayerGroupSwitch {
    std::uint8_t group = 0;
    std::uint8_t ownsSets = 0;
};

// Group bit set: state 0 becomes a group of eight. Cleared: states 1 to 7 are destroyed (their channel
// sets released when the record says so) and state 0 plays alone. Nothing for a null layer or one
// without a first state.
void SetLayerGroupMode(const LayerGroupSwitch& record, TrackGroup* layer);
// Takes the list's objects (the list is left empty) and, in order, removes each from the current world
// and destroys it, stopping at the first that is not a part object; null and tagged entries are passed.
void DestroyBoneObjects(std::vector<vur::ziz::GameObject*>& list, bool yield);

} // namespace Engine::Animation
