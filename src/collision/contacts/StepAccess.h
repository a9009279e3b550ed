// What the contact code reads of a game object beyond ObjectAccess.h: whether it is a dynamic body with
// its dynamics record, its velocity, its axis scales, its attachment parent and whether it is the player.
#pragma once

#include "collision/queries/ObjectAccess.h"
#include "world/objects/DynamicsState.h"

namespace Engine::Collision {

// Flag 0x4 with the dynamics record made for it.
inline World::Dynamics::State* DynamicsOf(const vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Dynamics) ? object.dynamics : nullptr;
}

// The world transform's axis scales with the scale flag, else (1, 1, 1).
inline Vec3 AxisScales(const vur::ziz::GameObject& object) {
    return object.worldTransform.flags.hasScale ? object.worldTransform.matrix.Scale() : Vec3{1, 1, 1};
}

// The parent of an attached object (flag 0x400000), else null.
inline vur::ziz::GameObject* AttachedParent(const vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Attached) ? object.attachParent : nullptr;
}

// Moves the position (the world transform's translation), each sum formed in double precision.
inline void MovePosition(vur::ziz::GameObject& object, const Vec3& d) {
    float(&t)[4] = object.worldTransform.matrix.m[3];
    t[0] = static_cast<float>(static_cast<double>(t[0]) + d.x);
    t[1] = static_cast<float>(static_cast<double>(t[1]) + d.y);
    t[2] = static_cast<float>(static_cast<double>(t[2]) + d.z);
    object.worldTransform.flags.hasTranslation = 1;
}

// The session's player object.
bool IsPlayerObject(const vur::ziz::GameObject* object);

} // namespace Engine::Collision
