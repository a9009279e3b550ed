/*
 * Fills a QuerySet with the mesh edges that meet a sphere, an oriented box or a quad, and guards
 * later access to those hits. Each run first clears the set and records its owner, mode and shape,
 * then adds entries until the set is full. An entry holds pointers together with an object token,
 * and readers go through IsLiveEntry or Hit so that an entry whose object has gone is passed over.
 */
#include "collision/queries/ObjectQueries.h"
#include "collision/queries/QuerySet.h"
#include "collision/shapes/CollisionSet.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

// Parts from index 8 onwards are not looked at by the box query.
constexpr std::size_t QueriedParts = 8;
constexpr double CrossTestFloor = 1e-7;

// Starts a query: the old hits go, the owner and the mode stay with the set.
void BeginQuery(QuerySet& set, GameObject* owner, std::int32_t mode) {
    // Has to come before a query adds anything, since new hits are appended at the set's count.
    set.ClearHits();
    set.reference = owner;
    set.referenceToken = World::Objects::TokenOf(owner);
    set.mode = mode;
}

// The world's active collision objects whose first part holds edges.
template <class F> void ForEachEdgeObject(vur::ziz::WorldContainer& world, F&& f) {
    for (std::size_t i = 0; i < world.triangleSetList.size(); ++i) {
        const vur::ziz::ObjectEntry& slot = world.triangleSetList[i];
        if (!slot.IsValid())
            continue;
        GameObject& object = *slot.object;
        const CollisionSet* parts = object.collisionSet;
        // Only the first part decides: an object whose edges all sit in later parts is skipped.
        const CollisionPart* first = parts ? parts->PartAt(0) : nullptr;
        if (object.state.active && first && !first->edges.empty())
            f(object, *parts);
    }
}

// The edge (in the box's frame: centre d from the box centre, half vector h) is not separated by the box
// axes a with half extents e, nor by the cross products of the edge with them.
bool EdgeMeetsBox(const Vec3& d, const Vec3& h, const Vec3 (&a)[3], const Vec3& e) {
    const float extents[3] = {e.x, e.y, e.z};
    float r[3];
    for (int k = 0; k < 3; ++k) {
        // r is the edge's half length as seen along box axis k and is used again in the cross
        // tests. With h = (1, 0, 0), the x axis and an extent of 1, a centre offset of 2.5 exceeds
        // 1 + 1 and separates.
        r[k] = std::fabs(Math::Dot(h, a[k]));
        if (std::fabs(Math::Dot(d, a[k])) > r[k] + extents[k])
            return false;
    }
    const Vec3 hd = Math::Cross(h, d);
    const Vec3 c{std::fabs(hd.x), std::fabs(hd.y), std::fabs(hd.z)};
    constexpr int Pairs[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};
    for (const auto& pair : Pairs) {
        const int k = pair[0], i = pair[1], j = pair[2];
        const double p = std::fabs(static_cast<double>(Math::Dot(a[k], c)));
        const double q = static_cast<double>(r[i]) * extents[j] + static_cast<double>(r[j]) * extents[i];
        // When both sides are at most 1e-7, as for an edge almost along a box axis, the comparison
        // would be decided by rounding, so it does not separate.
        if (p > q && !(p <= CrossTestFloor && q <= CrossTestFloor))
            return false;
    }
    return true;
}

} // namespace

QueryEntry MakeQueryEntry(GameObject* object, const PartEdge& edge) {
    // Keeps the address of the edge, so the part's edges must stay in place for as long as the
    // entry is used.
    return {0, object, &edge, World::Objects::TokenOf(object)};
}

bool IsLiveEntry(const QueryEntry& entry) {
    if (!entry.edge)
        return false;
    // An entry without an object needs only its edge. Otherwise the token must still lead to the
    // very object stored, which is why pointer and token are saved together.
    return !entry.object || World::Objects::LiveFromToken(entry.objectToken) == entry.object;
}

QueryEntry* QuerySet::Hit(std::int64_t index) {
    // The count is capped at Capacity here and in ClearHits, so a larger value cannot lead outside
    // the array.
    if (index < 0 || index >= static_cast<std::int64_t>(std::min(count, Capacity)))
        return nullptr;
    QueryEntry& entry = entries[static_cast<std::size_t>(index)];
    return IsLiveEntry(entry) ? &entry : nullptr;
}

const QueryEntry* QuerySet::Hit(std::int64_t index) const {
    // The cast is sound because the other overload changes nothing, and the result is const again.
    return const_cast<QuerySet*>(this)->Hit(index);
}

void QuerySet::ClearHits() {
    // Resets only the slots in use, so the count must still hold its old value during the loop.
    for (std::uint32_t i = 0; i < std::min(count, Capacity); ++i)
        entries[i] = {};
    count = 0;
}

bool RunSphereEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, GameObject* owner, const Vec3& centre,
                        float radius) {
    BeginQuery(set, owner, QueryMode::Sphere);
    set.centre = centre;
    bool found = false;
    ForEachEdgeObject(world, [&](GameObject& object, const CollisionSet&) {
        // The bounds test spares the shape query for distant objects. The walk does not stop at a
        // hit, so every touching object can add its edges.
        if (SphereTouchesObjectBounds(object, centre, radius) &&
            SphereQueryShapes(set.entries, set.count, centre, radius, object))
            found = true;
    });
    return found;
}

bool RunBoxEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, GameObject* owner, const OrientedBox& box) {
    BeginQuery(set, owner, QueryMode::Box);
    set.box = box;
    Vec3 min = box.centre;
    Vec3 max = box.centre;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of corner picks the sign on one axis: corner 5 (binary 101) is +x, -y, +z. The
        // eight corners give the world-aligned bounds for the cheap rejection below.
        const Vec3 p = box.centre + box.axes[0] * ((corner & 1) ? box.halfExtents.x : -box.halfExtents.x) +
                       box.axes[1] * ((corner & 2) ? box.halfExtents.y : -box.halfExtents.y) +
                       box.axes[2] * ((corner & 4) ? box.halfExtents.z : -box.halfExtents.z);
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    bool found = false;
    ForEachEdgeObject(world, [&](GameObject& object, const CollisionSet& parts) {
        if (!VolumeOverlapsBox(object, min, max))
            return;
        // The box is brought into the object's frame once, which saves transforming every edge to
        // world space.
        Math::Transform::Value inverse{};
        Math::Transform::Flags inverseFlags;
        Math::Transform::Invert(object.worldTransform.matrix, object.worldTransform.flags, inverse, inverseFlags);
        Vec3 centre;
        Math::Transform::TransformPoint(centre, inverse, inverseFlags, box.centre);
        Vec3 axes[3];
        for (int k = 0; k < 3; ++k)
            Math::Transform::RotateScaleVector(axes[k], inverse, inverseFlags, box.axes[k]);
        const std::size_t count = std::min<std::size_t>(parts.partCount, QueriedParts);
        for (std::size_t i = 0; i < count; ++i) {
            const CollisionPart* part = parts.PartAt(i);
            if (!part || !parts.Enabled(i))
                continue;
            for (const PartEdge& edge : part->edges) {
                if (!EdgeMeetsBox((edge.a + edge.b) * 0.5f - centre, (edge.b - edge.a) * 0.5f, axes, box.halfExtents))
                    continue;
                // Set before the capacity check, so the result stays true for hits that no longer
                // fit; those edges are dropped.
                found = true;
                if (set.count < QuerySet::Capacity)
                    set.entries[set.count++] = MakeQueryEntry(&object, edge);
            }
        }
    });
    return found;
}

bool RunQuadEdgeQuery(vur::ziz::WorldContainer& world, QuerySet& set, GameObject* owner, const Rectangle& quad) {
    BeginQuery(set, owner, QueryMode::Quad);
    set.quad = quad;
    // The whole search, including the walk over the world, happens in this call, which appends to
    // the set just cleared.
    return BoxQueryShapes(world, quad, set.entries, set.count);
}

void ClearQuerySets(vur::ziz::WorldContainer& world) {
    // Replaces the entire set, owner, mode and shape included, where ClearHits drops only the
    // hits.
    for (QuerySet& set : world.querySets)
        set = QuerySet{};
}

} // namespace Engine::Collision
