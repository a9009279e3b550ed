// Positioning track states and layers in time, setting their rates and weights, and applying the blend
// weights that weight keys load. A layer is the object's main layer (index 0: its main-layer states, or
// the single-mode state without slots) or one of its heap layers (1: the cross-fade layer, 2 and 3: the
// layer slots); it is a group of eight states when state 0 carries the group bit, else one state.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackGroup;
struct TrackState;

// The object's layer at index 0 to 3, or null. The main layer of an object without slots is a
// temporary layer holding the single state.
TrackGroup* ObjectLayer(vur::ziz::GameObject& object, int index, TrackGroup& single);

void SetLayerTime(vur::ziz::GameObject& object, int index, float t);
void SetGroupTime(TrackGroup& layer, float t);
void SetLayerRate(vur::ziz::GameObject& object, int index, float rate);
void SetStateWeight(vur::ziz::GameObject& object, int index, float weight);
void ApplyWeightKeys(vur::ziz::GameObject& object);
// The eased fraction: ease in and out, in only, out only or neither.
float ApplyEasing(float f, bool easeIn, bool easeOut);

} // namespace Engine::Animation
