// Scripts find the collision edges near an object: sphere, box and quad queries into one of the current
// world's two edge-query sets, then the hits read one by one (object, end points, facing, mask, width,
// value, the points nearest a given point). A hit whose object went since the query reads as no hit.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "collision/primitives/Primitives.h"
#include "collision/shapes/CollisionSet.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::QueryEntry;
using Collision::QuerySet;
using Math::Vec3;
using namespace CollisionTarget;

// Runs collision searches around a point, box or rectangle and lets scripts read the results
// afterwards by index. Each query native builds its shape, from object space or from world values,
// and passes it to a runner that resolves the set number and searches the current world. The set
// keeps the hits, so that number is the only link between a query and the readers, and a query has
// to come first. Readers resolve set and hit again on each call and give zero, an empty value or
// -1 when either is missing.
constexpr float SquareQuadLimit = 1e-4f;
// Lies just under the largest finite float, so a hit at any ordinary distance beats it on the
// first comparison.
constexpr float FarthestDistance = 3.402822e38f;

Vec3 PlacedPoint(const GameObject& object, const Vec3& local) {
    Vec3 out;
    Math::Transform::TransformPoint(out, object.worldTransform.matrix, object.worldTransform.flags, local);
    return out;
}

// The owner may be null, as the world-space native passes on whatever the selection gives. A
// result of 0 means either an unknown set or a search that reported false.
std::int32_t SphereQuery(std::int32_t setNumber, GameObject* owner, const Vec3& centre, float radius) {
    QuerySet* set = EdgeSet(setNumber);
    if (!set)
        return 0;
    return Collision::RunSphereEdgeQuery(*CurrentWorld(), *set, owner, centre, radius) ? 1 : 0;
}

std::int32_t QueryEdgesInSphereAtObject(std::int32_t set, Vec3 offset, float radius, Selected selected) {
    GameObject* object = Live(selected);
    if (!object)
        return 0;
    // The offset takes the object's full transform, but a radius has no direction, so it grows by
    // the largest scale: radius 3 on an object whose largest scale is 2 searches 6 units.
    return SphereQuery(set, object, PlacedPoint(*object, offset), radius * LargestScaleOf(object->worldTransform));
}

std::int32_t QueryEdgesInSphere(std::int32_t set, Vec3 centre, float radius, Selected selected) {
    // Centre and radius are world values already, so the selection serves only as owner and the
    // query runs without a live one.
    return SphereQuery(set, Live(selected), centre, radius);
}

std::int32_t BoxQuery(std::int32_t setNumber, GameObject* owner, const Collision::OrientedBox& box) {
    QuerySet* set = EdgeSet(setNumber);
    if (!set)
        return 0;
    return Collision::RunBoxEdgeQuery(*CurrentWorld(), *set, owner, box) ? 1 : 0;
}

std::int32_t QueryEdgesInObjectBox(std::int32_t set, Vec3 cornerA, Vec3 cornerB, Selected selected) {
    GameObject* object = Live(selected);
    if (!object)
        return 0;
    Collision::OrientedBox box;
    Collision::MakeOrientedBox(box, object->worldTransform.matrix, object->worldTransform.flags, cornerA, cornerB);
    return BoxQuery(set, object, box);
}

std::int32_t QueryEdgesInBox(std::int32_t set, Vec3 centre, Vec3 halfExtents, Vec3 axisY, Vec3 axisZ,
                             Selected selected) {
    Collision::OrientedBox box;
    box.centre = centre;
    // Scripts pass two axes and the third follows from them: Y (0,1,0) and Z (0,0,1) give X
    // (1,0,0). Nothing is normalised here, so the given axes must be perpendicular unit vectors
    // for X to be one too.
    box.axes[0] = Math::Cross(axisY, axisZ);
    box.axes[1] = axisY;
    box.axes[2] = axisZ;
    box.halfExtents = halfExtents;
    return BoxQuery(set, Live(selected), box);
}

std::int32_t QuadQuery(std::int32_t setNumber, GameObject* owner, const Collision::Rectangle& quad) {
    QuerySet* set = EdgeSet(setNumber);
    if (!set)
        return 0;
    return Collision::RunQuadEdgeQuery(*CurrentWorld(), *set, owner, quad) ? 1 : 0;
}

std::int32_t QueryEdgesInObjectQuad(std::int32_t set, Vec3 offset, float width, float height, Selected selected) {
    GameObject* object = Live(selected);
    if (!object)
        return 0;
    const Math::Transform::Value& m = object->worldTransform.matrix;
    Collision::Rectangle quad;
    quad.origin = PlacedPoint(*object, offset);
    // The rectangle starts at the placed offset, runs against the object's Y axis by width and
    // along Z by height, and faces -X. That is also the direction of u cross v for positive sizes,
    // so the signs of normal and u belong together.
    quad.normal = -m.Axis(0);
    quad.u = m.Axis(1) * -width;
    quad.v = m.Axis(2) * height;
    return QuadQuery(set, object, quad);
}

std::int32_t QueryEdgesInQuad(std::int32_t set, Vec3 corner, Vec3 edgeU, Vec3 edgeV, Selected selected) {
    Collision::Rectangle quad;
    quad.origin = corner;
    quad.normal = Math::Normalize3(Math::Cross(edgeU, edgeV));
    quad.u = edgeU;
    quad.v = edgeV;
    // Edges that are not square keep edgeU, while v is rebuilt at a right angle to it in the same
    // plane with edgeV's length. For edgeU (2,0,0) and edgeV (1,1,0) the dot product is 2, the
    // normal (0,0,1), and v becomes (0,1.414,0).
    if (std::fabs(Math::Dot(edgeU, edgeV)) > SquareQuadLimit)
        quad.v = Math::Normalize3(Math::Cross(quad.normal, Math::Normalize3(edgeU))) * Math::Length3(edgeV);
    return QuadQuery(set, Live(selected), quad);
}

std::int32_t GetEdgeHitCount(std::int32_t set) {
    const QuerySet* s = EdgeSet(set);
    // Counts the stored entries. Hit can still return null for an index below this count, so a
    // loop over the hits has to test each one.
    return s ? static_cast<std::int32_t>(s->count) : 0;
}

std::int32_t HasEdgeHit(std::int32_t set, std::int32_t hit) {
    QuerySet* s = EdgeSet(set);
    return s && s->Hit(hit) ? 1 : 0;
}

Vec3 GetEdgeHitNearestQueryPoint(std::int32_t set, std::int32_t hit) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* entry = s ? s->Hit(hit) : nullptr;
    if (!entry)
        return {};
    // The mode of the set's last query decides which field holds the centre to measure from. A
    // quad query has no centre here and gives the zero vector, just as a missing hit does.
    if (s->mode == Collision::QueryMode::Box)
        return ClosestPointOnEdgeHit(*entry, s->box.centre);
    if (s->mode == Collision::QueryMode::Sphere)
        return ClosestPointOnEdgeHit(*entry, s->centre);
    return {};
}

Vec3 GetEdgeHitClosestPoint(std::int32_t set, std::int32_t hit, Vec3 point) {
    const QueryEntry* entry = ScriptEdgeHit(EdgeSet(set), hit);
    return entry ? ClosestPointOnEdgeHit(*entry, point) : Vec3{};
}

Vec3 GetEdgeHitEndpoint(std::int32_t set, std::int32_t hit, std::int32_t whichEnd) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* entry = s ? s->Hit(hit) : nullptr;
    if (!entry)
        return {};
    // whichEnd counts from the matched end, not from the edge's own order. With matchedEndpoint 0,
    // whichEnd 0 reads a and 1 reads b; with matchedEndpoint set, 0 reads b and 1 reads a.
    const bool end = (whichEnd != 0) != (entry->matchedEndpoint != 0);
    return EntryPoint(*entry, end ? entry->edge->b : entry->edge->a);
}

Vec3 GetEdgeHitFacing(std::int32_t set, std::int32_t hit) {
    const QueryEntry* entry = ScriptEdgeHit(EdgeSet(set), hit);
    return entry ? EdgeFacing(*entry) : Vec3{};
}

ObjectRef GetEdgeHitObject(std::int32_t set, std::int32_t hit) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* entry = s ? s->Hit(hit) : nullptr;
    return entry ? RefOf(entry->object) : ObjectRef{};
}

std::int32_t GetEdgeHitMask(std::int32_t set, std::int32_t hit) {
    QuerySet* s = EdgeSet(set);
    const QueryEntry* entry = s ? s->Hit(hit) : nullptr;
    return entry ? static_cast<std::int32_t>(entry->edge->flags) : 0;
}

float GetEdgeHitWidth(std::int32_t set, std::int32_t hit) {
    const QueryEntry* entry = ScriptEdgeHit(EdgeSet(set), hit);
    if (!entry)
        return 0.0f;
    // The width is kept as the bit pattern of a float in an integer field, so it has to be
    // reinterpreted: 0x3F800000 reads as 1.0, where a numeric conversion would give 1065353216.
    const float width = std::bit_cast<float>(entry->edge->value);
    return entry->object ? width * LargestScaleOf(entry->object->worldTransform) : width;
}

std::int32_t GetEdgeHitValue(std::int32_t set, std::int32_t hit) {
    const QueryEntry* entry = ScriptEdgeHit(EdgeSet(set), hit);
    return entry ? static_cast<std::int32_t>(entry->edge->lastValue) : 0;
}

std::int32_t FindNearestEdgeHit(std::int32_t set, Vec3 point, std::int32_t selector, std::int32_t mask) {
    QuerySet* s = EdgeSet(set);
    if (!s || (selector != 0 && selector != 1))
        return -1;
    std::int32_t best = -1;
    float bestDistance = FarthestDistance;
    for (std::uint32_t i = 0; i < s->count; ++i) {
        const QueryEntry* entry = s->Hit(i);
        // Mask 0 accepts every edge; otherwise one shared bit is enough, so mask 0x6 takes flags
        // 0x2 and skips 0x1. Entries that no longer resolve are passed over without ending the
        // search.
        if (!entry || (mask != 0 && (entry->edge->flags & static_cast<std::uint32_t>(mask)) == 0))
            continue;
        const float distance = Math::Length3(ClosestPointOnEdgeHit(*entry, point) - point);
        // The comparison is strict, so the lowest index wins among equally near hits. The index
        // kept is the one the other readers take as hit.
        if (bestDistance > distance) {
            bestDistance = distance;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

// The queries reset the script's selection and most readers leave it alone. The width and value
// readers reset it although they take no selection, so a script must select again after them.
constexpr NativeRow EdgeQueryTable[] = {
    Row<QueryEdgesInSphereAtObject, Selection::Reset>(11161),
    Row<QueryEdgesInSphere, Selection::Reset>(11169),
    Row<QueryEdgesInObjectBox, Selection::Reset>(11176),
    Row<QueryEdgesInBox, Selection::Reset>(11177),
    Row<QueryEdgesInObjectQuad, Selection::Reset>(11178),
    Row<QueryEdgesInQuad, Selection::Reset>(11179),
    Row<GetEdgeHitCount, Selection::Untouched>(11162),
    Row<HasEdgeHit, Selection::Untouched>(11163),
    Row<GetEdgeHitNearestQueryPoint, Selection::Untouched>(11164),
    Row<GetEdgeHitClosestPoint, Selection::Untouched>(11175),
    Row<GetEdgeHitEndpoint, Selection::Untouched>(11165),
    Row<GetEdgeHitFacing, Selection::Untouched>(11166),
    Row<GetEdgeHitObject, Selection::Untouched>(11168),
    Row<GetEdgeHitMask, Selection::Untouched>(11170),
    Row<FindNearestEdgeHit, Selection::Untouched>(11171),
    Row<GetEdgeHitWidth, Selection::Reset>(11167),
    Row<GetEdgeHitValue, Selection::Reset>(11184),
};

} // namespace

NativeRows EdgeQueryRows() {
    return EdgeQueryTable;
}

} // namespace Engine::AI::Natives
