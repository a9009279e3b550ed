// What the collision natives share: the current world, the live selected object, the hit-shape record of
// an object that has one, the channel of a script and the token of an object result.
#pragma once

#include "ai/natives/Adapter.h"
#include "collision/queries/QuerySet.h"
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

// The current world's edge-query set of a script's set number (0 or 1); null for any other number or
// without a current world.
Collision::QuerySet* EdgeSet(std::int32_t set);
// The edge kinds scripts read (1 and 2).
bool IsScriptEdge(const Collision::PartEdge* edge);
// A live hit whose edge is of a kind scripts read, else null.
Collision::QueryEntry* ScriptEdgeHit(Collision::QuerySet* set, std::int32_t hit);
// A point or direction of an entry's edge in world space (copied for an entry without object): a point
// by the object's world transform, a direction by its rotation rows scaled by their axis scales.
Math::Vec3 EntryPoint(const Collision::QueryEntry& entry, const Math::Vec3& local);
Math::Vec3 EntryDirection(const Collision::QueryEntry& entry, const Math::Vec3& local);
// The edge's first and last point in the entry's direction (end to start when reversed), local.
Math::Vec3 FromPoint(const Collision::QueryEntry& entry);
Math::Vec3 ToPoint(const Collision::QueryEntry& entry);
// The point of the entry's edge (in world space) closest to p.
Math::Vec3 ClosestPointOnEdgeHit(const Collision::QueryEntry& entry, const Math::Vec3& p);
// The edge's facing vector turned by its object's rotation rows (unscaled), copied without object.
Math::Vec3 EdgeFacing(const Collision::QueryEntry& entry);
// The largest axis scale of a transform with its scale flag, else 1.
float LargestScaleOf(const World::TransformValue& transform);

} // namespace Engine::AI::Natives::CollisionTarget
