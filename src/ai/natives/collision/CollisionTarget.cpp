/*
 * Turns the numbers and objects scripts pass into collision records, and edge hits into
 * world-space geometry. The lookups answer null or NoShape instead of failing, so they can be
 * chained: the result of EdgeSet goes straight into ScriptEdgeHit, which accepts a null set. The
 * geometry helpers that read entry.edge do so unchecked, so their entries must first have passed
 * ScriptEdgeHit or an equal test.
 */
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/shapes/CollisionSet.h"
#include "world/containers/WorldSession.h"

#include <algorithm>
#include <cmath>

namespace Engine::AI::Natives::CollisionTarget {

vur::ziz::WorldContainer* CurrentWorld() {
    return World::Session().currentWorld;
}

Collision::ShapeSet* HitShapes(GameObject* object) {
    return object && object->shapeSet && object->shapeSet->resource ? object->shapeSet : nullptr;
}

Collision::ShapeSet* FlaggedHitShapes(GameObject* object) {
    return object && (object->flagWord & HitShapeFlags) ? HitShapes(object) : nullptr;
}

std::uint32_t ChannelIndex(const Collision::ShapeSet& set, std::int32_t channel) {
    // The signed test comes first because a negative channel would otherwise index before the
    // start of slots. The record must come from HitShapes, since resource is read without a null
    // test.
    if (channel < 0 || channel >= static_cast<std::int32_t>(ChannelCount))
        return NoShape;
    return set.resource->slots[channel];
}

Collision::QuerySet* EdgeSet(std::int32_t set) {
    vur::ziz::WorldContainer* world = CurrentWorld();
    return world && (set == 0 || set == 1) ? &world->querySets[set] : nullptr;
}

bool IsScriptEdge(const Collision::PartEdge* edge) {
    return edge && (edge->kind == 1 || edge->kind == 2);
}

Collision::QueryEntry* ScriptEdgeHit(Collision::QuerySet* set, std::int32_t hit) {
    Collision::QueryEntry* entry = set ? set->Hit(hit) : nullptr;
    return entry && IsScriptEdge(entry->edge) ? entry : nullptr;
}

Math::Vec3 EntryPoint(const Collision::QueryEntry& entry, const Math::Vec3& local) {
    Math::Vec3 out;
    Collision::TransformPointToWorld(out, entry, local);
    return out;
}

Math::Vec3 EntryDirection(const Collision::QueryEntry& entry, const Math::Vec3& local) {
    if (!entry.object)
        return local;
    Math::Vec3 out;
    Math::Transform::RotateScaleVector(out, entry.object->worldTransform.matrix, entry.object->worldTransform.flags,
                                       local);
    return out;
}

Math::Vec3 FromPoint(const Collision::QueryEntry& entry) {
    return entry.matchedEndpoint ? entry.edge->b : entry.edge->a;
}

Math::Vec3 ToPoint(const Collision::QueryEntry& entry) {
    return entry.matchedEndpoint ? entry.edge->a : entry.edge->b;
}

Math::Vec3 ClosestPointOnEdgeHit(const Collision::QueryEntry& entry, const Math::Vec3& p) {
    const Math::Vec3 a = EntryPoint(entry, entry.edge->a);
    const Math::Vec3 b = EntryPoint(entry, entry.edge->b);
    const Math::Vec3 d = b - a;
    const float length = Math::Length3(d);
    // Two coinciding ends have no direction, and dividing by the zero length would spoil the
    // result, so the start point stands for the whole edge.
    if (length == 0.0f)
        return a;
    const Math::Vec3 u = d * (1.0f / length);
    // Clamping keeps the result on the edge: from (0,0,0) to (4,0,0) with p at (6,1,0), t is 6,
    // becomes 4 and gives (4,0,0).
    const float t = std::clamp(Math::Dot(u, p - a), 0.0f, length);
    return a + u * t;
}

Math::Vec3 EdgeFacing(const Collision::QueryEntry& entry) {
    if (!entry.object)
        return entry.edge->handle;
    Math::Vec3 out;
    Math::Transform::RotateVector(out, entry.object->worldTransform.matrix, entry.object->worldTransform.flags,
                                  entry.edge->handle);
    return out;
}

float LargestScaleOf(const World::TransformValue& transform) {
    // The axis scales sit in the fourth column of the first three rows and are read only when
    // hasScale is set.
    const auto& m = transform.matrix.m;
    return transform.flags.hasScale ? std::max({m[0][3], m[1][3], m[2][3]}) : 1.0f;
}

} // namespace Engine::AI::Natives::CollisionTarget
