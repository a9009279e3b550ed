// What the collision natives share: the current world, the live selected object, the hit-shape record of
// an object that has one, the channel of a script and the token of an object result.
#pragma once

#include "ai/natives/Adapter.h"
#include "collision/shapes/ShapeSet.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstdint>

namespace Engine::AI::Natives::CollisionTarget {

using vur::ziz::GameObject;

inline constexpr std::uint32_t HitShapeFlags = vur::ziz::ObjectFlags::ShapeInstance |
                                               vur::ziz::ObjectFlags::ShapeInstanceB;
inline constexpr std::uint8_t NoShape = 255;
inline constexpr std::uint32_t ChannelCount = 16;

vur::ziz::WorldContainer* CurrentWorld();

inline GameObject* Live(const Selected& selected) {
    return World::Objects::LivePointer(selected.object);
}
inline GameObject* Live(const ObjectArg& arg) {
    return World::Objects::LivePointer(arg.object);
}
inline ObjectRef RefOf(const GameObject* object) {
    return {World::Objects::TokenOf(object)};
}

// The object's hit-shape record with its loaded part; null when it has none.
Collision::ShapeSet* HitShapes(GameObject* object);
// As HitShapes, for an object whose flag word also has 0x200 or 0x400.
Collision::ShapeSet* FlaggedHitShapes(GameObject* object);

// The entry index a channel maps to: NoShape for a channel outside 0-15 or a channel without a shape.
std::uint32_t ChannelIndex(const Collision::ShapeSet& set, std::int32_t channel);

} // namespace Engine::AI::Natives::CollisionTarget
