// What navigation reads of a game object: its world position (the translation row of its world
// transform), its active byte and its link set slot. Every navigation file reaches objects through these.
#pragma once

#include "core/math/Vector.h"
#include "world/objects/GameObject.h"

namespace Engine::Navigation {

struct LinkSet;

inline Math::Vec3 ObjectPosition(const vur::ziz::GameObject& object) {
    const auto& m = object.worldTransform.matrix.m;
    return {m[3][0], m[3][1], m[3][2]};
}

inline bool IsActive(const vur::ziz::GameObject& object) {
    return object.state.active != 0;
}

inline LinkSet*& LinkSetSlot(vur::ziz::GameObject& object) {
    return object.resourceSlots.navigation;
}
inline LinkSet* LinkSetOf(const vur::ziz::GameObject& object) {
    return object.resourceSlots.navigation;
}

} // namespace Engine::Navigation
