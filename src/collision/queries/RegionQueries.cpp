/*
 * Collects the part edges that a sphere or a rectangle reaches, into a list capped at ten. The
 * sphere function handles one object and adds to the caller's count, while the rectangle function
 * resets the count and walks the world's triangle set list itself. Both bring the query shape into
 * the object's frame, where the edges are stored, so that no edge has to be moved to world space.
 * Both return true for any edge found, even one that a full list dropped.
 */
#include "collision/queries/ObjectQueries.h"

#include "collision/queries/ObjectAccess.h"
#include "collision/shapes/CollisionSet.h"
#include "world/containers/WorldContainer.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

constexpr std::size_t EdgeTestedParts = 8;

void Append(QueryResults& results, std::uint32_t& count, GameObject& object, const PartEdge& edge) {
    if (count < QuerySet::Capacity)
        results[count++] = MakeQueryEntry(&object, edge);
}

// Calls f for every edge of every enabled part (parts 0 to 7 with their enable bit).
template <class F> void ForEachEnabledEdge(const CollisionSet& set, F&& f) {
    const std::size_t parts = std::min<std::size_t>(set.partCount, EdgeTestedParts);
    for (std::size_t i = 0; i < parts; ++i) {
        const CollisionPart* part = set.PartAt(i);
        if (!part || !set.Enabled(i))
            continue;
        for (const PartEdge& edge : part->edges)
            f(edge);
    }
}

} // namespace

bool SphereQueryShapes(QueryResults& results, std::uint32_t& count, const Vec3& centre, float radius,
                       GameObject& object) {
    const CollisionSet* set = object.collisionSet;
    if (!set)
        return false;
    const World::TransformValue& world = object.worldTransform;
    Math::Transform::Value inverse{};
    Math::Transform::Flags inverseFlags;
    Math::Transform::Invert(world.matrix, world.flags, inverse, inverseFlags);
    Vec3 local;
    Math::Transform::TransformPoint(local, inverse, inverseFlags, centre);
    float r = radius;
    // The radius must follow the centre into the object's frame. The largest factor is used, so an
    // uneven scale widens the search and does not narrow it: factors 0.5, 0.5 and 1 leave a radius
    // of 3 at 3.
    if (inverseFlags.hasScale)
        r *= std::max({inverse.m[0][3], inverse.m[1][3], inverse.m[2][3]});

    bool any = false;
    ForEachEnabledEdge(*set, [&](const PartEdge& edge) {
        const Vec3 along = edge.b - edge.a;
        const float length = Math::Length3(along);
        const Vec3 unit = Math::Normalize3(along);
        // The clamp keeps the nearest point on the edge and off its extension: on an edge of
        // length 4, a projection of 6 becomes 4, which is endpoint b.
        const float projected = std::clamp(Math::Dot(local - edge.a, unit), 0.0f, length);
        const Vec3 nearest = edge.a + unit * projected;
        // The comparison is strict, so an edge exactly r away is not taken.
        if (Math::Length3(local - nearest) < r) {
            any = true;
            Append(results, count, object, edge);
        }
    });
    return any;
}

bool BoxQueryShapes(vur::ziz::WorldContainer& world, const Rectangle& rectangle, QueryResults& results,
                    std::uint32_t& count) {
    count = 0;
    const Vec3& o = rectangle.origin;
    const Vec3 corners[4] = {o, o + rectangle.u, o + rectangle.v, o + rectangle.u + rectangle.v};
    // World bounds of the rectangle's four corners, for the volume test that rejects an object
    // before its edges are visited.
    Vec3 min = o;
    Vec3 max = o;
    for (const Vec3& c : corners) {
        min = {std::min(min.x, c.x), std::min(min.y, c.y), std::min(min.z, c.z)};
        max = {std::max(max.x, c.x), std::max(max.y, c.y), std::max(max.z, c.z)};
    }

    bool any = false;
    for (std::size_t i = 0; i < world.triangleSetList.size(); ++i) {
        const vur::ziz::ObjectEntry& slot = world.triangleSetList[i];
        if (!slot.IsValid())
            continue;
        GameObject& object = *slot.object;
        const CollisionSet* set = object.collisionSet;
        const CollisionPart* first = set ? set->PartAt(0) : nullptr;
        // The first part stands for the whole object here: when it has no edges, the edges of
        // later parts are not looked at either.
        if (!object.state.active || !first || first->edges.empty() || !VolumeOverlapsBox(object, min, max))
            continue;
        const Rectangle local =
            RectangleToLocal(rectangle, object.worldTransform.matrix, object.worldTransform.flags);
        ForEachEnabledEdge(*set, [&](const PartEdge& edge) {
            if (SegmentIntersectsRectangle(edge.a, edge.b - edge.a, local)) {
                any = true;
                Append(results, count, object, edge);
            }
        });
    }
    return any;
}

} // namespace Engine::Collision
