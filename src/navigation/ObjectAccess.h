// What navigation reads of a game object: its world position (the translation row of its world
// matrix), its active byte and its link set slot. Every navigation file reaches objects through these.
#pragma once

#include "core/math/Vector.h"
#include "world/GameObject.h"

namespace Engine::Navigation {

struct LinkSet;

inline Math::Vec3 ObjectPosition(const vur::ziz::GameObject& object) {
    return {object.worldMatrix[3][0], object.worldMatrix[3][1], object.worldMatrix[3][2]};
}

inline bool IsActive(const vur::ziz::GameObject& object) {
    return object.active != 0;
}

inline LinkSet*& LinkSetSlot(vur::ziz::GameObject& object) {
    return object.linkSet;
}
inline LinkSet* LinkSetOf(const vur::ziz::GameObject& object) {
    return object.linkSet;
}

} // namespace Engine::Navigation
