/*
 * Works on the edges that an earlier query left in a QuerySet, bringing them into world space
 * through their objects' transforms. HasEndpointNear picks out an edge by one of its ends and
 * records which one in the entry; SphereEdgeCrossings lists where a sphere's surface cuts the
 * edges. Both pass over entries that are no longer live.
 */
#include "collision/queries/QuerySet.h"
#include "collision/shapes/CollisionSet.h"

#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

constexpr float NearLimit = 0.1f;
constexpr float SegmentLimit = 1e-4f;
constexpr float TangentLimit = 1e-4f;

bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) <= NearLimit && std::fabs(a.y - b.y) <= NearLimit &&
           std::fabs(a.z - b.z) <= NearLimit;
}

bool InUnitRange(float f) {
    return f >= 0.0f && f <= 1.0f;
}

float LargestScale(const Math::Transform::Value& value) {
    return std::max({value.m[0][3], value.m[1][3], value.m[2][3]});
}

} // namespace

// An entry without an object has its edge in world coordinates already.
void TransformPointToWorld(Vec3& out, const QueryEntry& entry, const Vec3& local) {
    if (!entry.object) {
        out = local;
        return;
    }
    const World::TransformValue& world = entry.object->worldTransform;
    Math::Transform::TransformPoint(out, world.matrix, world.flags, local);
}

bool Edge::HasEndpointNear(QueryEntry& entry, const Vec3& p, const Vec3& q, std::uint32_t mask, int mode) {
    // IsLiveEntry has to run first, because it rejects the null edge that the mask test would read
    // through.
    if (!IsLiveEntry(entry) || (mask != 0 && (entry.edge->flags & mask) == 0))
        return false;
    Vec3 a;
    Vec3 b;
    TransformPointToWorld(a, entry, entry.edge->a);
    TransformPointToWorld(b, entry, entry.edge->b);
    std::uint8_t matched = 0;
    // Mode 0 looks for q and stores the index of the end it found (a = 0, b = 1); mode 1 looks for
    // p and stores the index of the opposite end. On an edge short enough for both ends to match,
    // a wins. Any other mode fails, and a failure leaves matchedEndpoint as it was.
    if (mode == 0 && Near(q, a))
        matched = 0;
    else if (mode == 0 && Near(q, b))
        matched = 1;
    else if (mode == 1 && Near(p, a))
        matched = 1;
    else if (mode == 1 && Near(p, b))
        matched = 0;
    else
        return false;
    entry.matchedEndpoint = matched;
    return true;
}

std::uint32_t SphereEdgeCrossings(const QuerySet& set, const Vec3& centre, float radius,
                                  std::uint32_t queryKind, std::uint32_t mask, std::uint32_t* indices,
                                  Vec3* points, std::uint32_t capacity, bool local) {
    if (capacity == 0 || !indices || !points || queryKind >= 2)
        return 0;
    Vec3 c = centre;
    float r = radius;
    if (local) {
        if (!set.reference)
            return 0;
        const World::TransformValue& world = set.reference->worldTransform;
        Math::Transform::TransformPoint(c, world.matrix, world.flags, centre);
        if (world.flags.hasScale)
            r *= LargestScale(world.matrix);
    }

    std::uint32_t written = 0;
    const auto emit = [&](std::uint32_t j, const Vec3& a, const Vec3& b, float f) {
        // a and b are world positions, so the points come out in world space even when the sphere
        // was given in local space.
        points[written] = a * (1.0f - f) + b * f;
        indices[written] = j;
        // True means the output is full; callers must then return at once, as another call would
        // write past both arrays.
        return ++written == capacity;
    };
    const std::uint32_t count = std::min(set.count, QuerySet::Capacity);
    for (std::uint32_t j = 0; j < count; ++j) {
        const QueryEntry& entry = set.entries[j];
        const PartEdge* edge = entry.edge;
        if (!IsLiveEntry(entry) || (edge->kind != 1 && edge->kind != 2) || (mask != 0 && (edge->flags & mask) == 0))
            continue;
        Vec3 a;
        Vec3 b;
        TransformPointToWorld(a, entry, edge->a);
        TransformPointToWorld(b, entry, edge->b);
        const Vec3 d = b - a;
        const float dd = Math::Dot(d, d);
        if (dd <= SegmentLimit)
            continue;
        const Vec3 s = a - c;
        const float p = Math::Dot(s, d) / dd;
        const float q = p * p - (Math::Dot(s, s) - r * r) / dd;
        if (!(q >= 0.0f))
            continue;
        // A nearly tangent line has two almost equal roots and is reported once, at their midpoint
        // -p.
        if (q < TangentLimit) {
            if (InUnitRange(-p) && emit(j, a, b, -p))
                return written;
            continue;
        }
        const float root = std::sqrt(q);
        // The exit is written before the entrance, so an edge crossed twice gives two points in
        // that order under the same index. For a unit sphere at the origin and an edge from (0, 0,
        // 0) to (2, 0, 0), p = 0 and root = 0.5: the exit at 0.5 gives (1, 0, 0) and the entrance
        // at -0.5 is dropped.
        const float exit = root - p;
        const float entrance = -p - root;
        if (InUnitRange(exit)) {
            if (emit(j, a, b, exit))
                return written;
            if (InUnitRange(entrance) && emit(j, a, b, entrance))
                return written;
        } else if (InUnitRange(entrance) && emit(j, a, b, entrance)) {
            return written;
        }
    }
    return written;
}

} // namespace Engine::Collision
