// Scripts probing the current world: ray casts with a filter and a mode, a cast among the selected
// object's broad-phase partners, the objects inside a sphere, the objects whose hit shapes a segment fixed
// to the selected object swept through since the previous step, and a hit shape against a quad.
#include "ai/natives/collision/CollisionNativeRows.h"
#include "ai/natives/collision/CollisionTarget.h"

#include "ai/machine/ValueTypes.h"
#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/queries/ObjectQueries.h"
#include "collision/queries/ObjectRaycast.h"
#include "collision/queries/WorldCasts.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ObjectVolume.h"
#include "collision/shapes/Overlap.h"

#include <cmath>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Collision::CastFilter;
using Collision::CollisionPart;
using Collision::Shape;
using Math::Vec3;
using vur::ziz::WorldContainer;
using namespace CollisionTarget;

// Tested by hand in CastAmongPartners and FindObjectsInSphere, which walk object lists themselves;
// the casts made through a CastFilter ask for the same exclusion with skipExcluded.
constexpr std::uint32_t ExcludedFromCasts = Collision::StateFlags::ExcludedFromCasts;
// The selected object must carry this flag before SweepSegmentAgainstHitShapes does any work; the
// objects it is swept against are held to the wider HitShapeFlags test instead.
constexpr std::uint32_t HitShapeOnly = vur::ziz::ObjectFlags::ShapeInstanceB;
// The primitive loop of SphereElementHits visits part indices 0 to 7, so one object without a mesh
// adds at most 8 hits.
constexpr std::uint32_t ElementCount = 8;

// The filter of a script cast: the query filter, objects excluded from casts skipped, no size limits.
CastFilter ScriptFilter(std::int32_t include, std::int32_t exclude, std::int32_t kind) {
    // The signed script values keep their bits when cast, so a script's -1 becomes a mask with all
    // 32 bits set. The size limits set here are defaults that CastFiltered overwrites with its own
    // arguments.
    CastFilter filter;
    filter.a = static_cast<std::uint32_t>(include);
    filter.b = static_cast<std::uint32_t>(exclude);
    filter.k = static_cast<std::uint32_t>(kind);
    filter.skipExcluded = 1;
    filter.minWidth = -1.0f;
    filter.minHeight = -1.0f;
    return filter;
}

// The surface tests of a segment cast mode (1 to 5); false for any other mode.
bool ApplyCastMode(CastFilter& filter, std::int32_t mode) {
    // Only the tests a mode names are switched on, the other fields keeping what the caller set.
    // Mode 4 is mode 1 plus the passable test, and mode 5 is mode 2 plus it. Mode 0 returns false
    // as well, so callers that support the shape cast must branch on it before coming here.
    switch (mode) {
    case 1: filter.skipMaskedSurfaces = filter.skipSoftSurfaces = 1; return true;
    case 2: filter.skipSoftSurfaces = 1; return true;
    case 3: filter.skipMaskedSurfaces = 1; return true;
    case 4: filter.skipMaskedSurfaces = filter.skipSoftSurfaces = filter.skipPassableSurfaces = 1; return true;
    case 5: filter.skipSoftSurfaces = filter.skipPassableSurfaces = 1; return true;
    default: return false;
    }
}

// Mode 0 casts against shapes, modes 1 to 5 cast the segment with their surface tests, other modes hit
// nothing.
ObjectRef CastByMode(const GameObject* self, const Vec3& start, const Vec3& direction, float length,
                     CastFilter filter, std::int32_t mode) {
    WorldContainer* world = CurrentWorld();
    // Written as a negated comparison so that a NaN length is rejected along with zero, which
    // keeps the division below from producing an unusable direction.
    if (!world || !(length > 0.0f))
        return {};
    // The length must be that of the direction passed in, or the result is not a unit vector: (0,
    // 3, 4) with length 5 gives (0, 0.6, 0.8).
    const Vec3 unit = direction * (1.0f / length);
    if (mode == 0)
        return RefOf(Collision::CastShape(*world, self, start, unit, length, filter));
    // The filter is this function's own copy, so the surface tests added here do not reach the
    // caller's.
    if (!ApplyCastMode(filter, mode))
        return {};
    return RefOf(Collision::CastSegment(*world, self, start, unit, length, filter));
}

// Takes two end points where CastRay takes a displacement: start (1, 0, 0) and end (4, 4, 0) give
// direction (3, 4, 0) and length 5. Equal points give length 0 and an empty reference.
ObjectRef CastSweptSphere(Vec3 start, Vec3 end, float /*radius*/, std::int32_t include, std::int32_t exclude,
                          std::int32_t kind, std::int32_t mode, Selected selected) {
    const Vec3 direction = end - start;
    return CastByMode(Live(selected), start, direction, Math::Length3(direction),
                      ScriptFilter(include, exclude, kind), mode);
}

// The direction also carries the reach, so (0, 0, -10) looks 10 units along negative z. A script
// that passes a unit vector probes a single unit only.
ObjectRef CastRay(Vec3 start, Vec3 dir, std::int32_t include, std::int32_t exclude, std::int32_t kind,
                  std::int32_t mode, Selected selected) {
    return CastByMode(Live(selected), start, dir, Math::Length3(dir), ScriptFilter(include, exclude, kind), mode);
}

// The filtered casts: segment casts that skip the caster's own and soft surfaces and the player.
ObjectRef CastFiltered(const GameObject* self, const GameObject* candidates, const Vec3& start, const Vec3& dir,
                       std::int32_t include, std::int32_t exclude, std::int32_t kind, const GameObject* ignore,
                       float minSize, float minHeight, bool extraFlag) {
    WorldContainer* world = CurrentWorld();
    const float length = Math::Length3(dir);
    if (!world || !(length > 0.0f))
        return {};
    // The surface tests are fixed here instead of chosen by a mode, and they match mode 1 of
    // ApplyCastMode.
    CastFilter filter = ScriptFilter(include, exclude, kind);
    filter.skipMaskedSurfaces = filter.skipSoftSurfaces = 1;
    filter.excludePlayer = 1;
    filter.skipObject = ignore;
    filter.minWidth = minSize;
    filter.minHeight = minHeight;
    filter.twoSided = extraFlag ? 1 : 0;
    // The filter borrows the candidate object's contact list for the length of this call. A null
    // candidate, whether none was passed or Live gave none, leaves the list null, the same as the
    // variants that take no candidates.
    filter.objects = candidates ? &candidates->contacts : nullptr;
    return RefOf(Collision::CastSegment(*world, self, start, dir * (1.0f / length), length, filter));
}

// Passes -1 for both sizes, the same values ScriptFilter uses for no limit.
ObjectRef CastRayFiltered(Vec3 start, Vec3 dir, std::int32_t include, std::int32_t exclude, std::int32_t kind,
                          ObjectArg ignore, Selected selected) {
    return CastFiltered(Live(selected), nullptr, start, dir, include, exclude, kind, Live(ignore), -1.0f, -1.0f,
                        false);
}
// The form registered for Game2 under the number CastRayFiltered has in the other games. It takes
// the candidates first and the two sizes last, so the argument layouts are not interchangeable.
ObjectRef CastRayFilteredAmong(ObjectArg candidates, Vec3 start, Vec3 dir, std::int32_t include,
                               std::int32_t exclude, std::int32_t kind, ObjectArg ignore, float minSize,
                               float minHeight, Selected selected) {
    return CastFiltered(Live(selected), Live(candidates), start, dir, include, exclude, kind, Live(ignore),
                        minSize, minHeight, false);
}
ObjectRef CastRaySized(Vec3 start, Vec3 dir, std::int32_t include, std::int32_t exclude, std::int32_t kind,
                       ObjectArg ignore, float minSize, float minHeight, Selected selected) {
    return CastFiltered(Live(selected), nullptr, start, dir, include, exclude, kind, Live(ignore), minSize,
                        minHeight, false);
}
// Differs from CastRayFilteredAmong only in the last script argument: any nonzero value makes the
// cast two-sided, where the other variants always pass false.
ObjectRef CastRaySizedAmong(ObjectArg candidates, Vec3 start, Vec3 dir, std::int32_t include,
                            std::int32_t exclude, std::int32_t kind, ObjectArg ignore, float minSize,
                            float minHeight, std::int32_t extraFlag, Selected selected) {
    return CastFiltered(Live(selected), Live(candidates), start, dir, include, exclude, kind, Live(ignore),
                        minSize, minHeight, extraFlag != 0);
}

// Mode 0 is the shape cast of CastRay; other modes test the segment against the selected object's
// broad-phase partners only, the exclude mask's low 16 bits tested after the include mask.
ObjectRef CastAmongPartners(Vec3 start, Vec3 dir, std::int32_t include, std::int32_t exclude, std::int32_t kind,
                            std::int32_t mode, std::int32_t materialMask, ObjectArg ignore, Selected selected) {
    GameObject* self = Live(selected);
    // This branch comes before the check for a selected object, so mode 0 works without one. It
    // passes the exclude mask whole and drops the material mask and the ignored object, which
    // CastRay has no arguments for.
    if (mode == 0)
        return CastRay(start, dir, include, exclude, kind, mode, selected);
    WorldContainer* world = CurrentWorld();
    const float length = Math::Length3(dir);
    // Only the low half of the exclude mask takes part from here on: 0x12345 becomes 0x2345.
    CastFilter filter = ScriptFilter(include, exclude & 0xFFFF, kind);
    if (!world || !self || !(length > 0.0f) || !ApplyCastMode(filter, mode))
        return {};
    const Vec3 unit = dir * (1.0f / length);
    const GameObject* ignored = Live(ignore);
    filter.skipObject = ignored;
    // The script's mask, cut to 16 bits, is a fallback: a selected object that is a shape instance
    // with a shape set uses its own surface mask instead.
    std::uint16_t mask = static_cast<std::uint16_t>(materialMask);
    if ((self->flagWord & vur::ziz::ObjectFlags::ShapeInstance) && self->shapeSet)
        mask = self->shapeSet->surfaceMask;
    Collision::RayHit hit;
    // The hit distance starts at the full reach and is the limit given to each partner's tests, so
    // a value written by one partner's hit bounds the partners tested after it.
    hit.t = length;
    for (GameObject* partner : self->contacts) {
        // The order matters: the null and liveness tests must come before the first read through
        // the partner pointer, since the contact list may hold entries that fail them.
        if (!partner || partner == ignored || !World::Objects::LivePointer(partner) || !partner->state.active ||
            !(partner->flagWord & vur::ziz::ObjectFlags::TriangleSets) || !Collision::IsListed(*partner) ||
            !Collision::MatchesQueryFilter(*partner, filter.a, filter.b, filter.k) || partner == self)
            continue;
        // The whole volume is tested before the parts, so the costlier part test runs only for
        // partners the remaining ray can reach.
        if (!Collision::RayHitsObjectVolume(*partner, start, unit, hit.t) ||
            (partner->stateWord & ExcludedFromCasts))
            continue;
        std::uint8_t stop = 0;
        Collision::RaycastObjectParts(world, *partner, start, unit, hit.t, mask, filter, true, true, hit, stop);
        // A stop ends the whole cast with an empty reference, even when an earlier partner had
        // already been recorded as hit.
        if (stop)
            return {};
    }
    return RefOf(hit.object);
}

// --- The objects inside a sphere ---

constexpr std::int32_t SkipExcludedObjects = 0x1;
// The flags are separate bits, so a script passes 3 to have both kinds of skipping.
constexpr std::int32_t SkipOwnMaterials = 0x2;

// Whether the part's surface (a mesh group's by its key) shares a class bit with the caster's mask.
bool OwnMaterial(const CollisionPart& part, const std::uint32_t* key, std::uint16_t mask) {
    // A part with no surface record is never counted as own, and neither is anything when the mask
    // is 0, so such elements stay in the hit count.
    const Collision::SurfaceRecord* surface = CollisionPart::FindSurface(&part, key);
    return surface && (surface->flags & mask) != 0;
}

// How many elements of the object the sphere (in world space) touches: one per primitive part, one per
// mesh triangle.
std::uint32_t SphereElementHits(const GameObject& object, const Vec3& centre, float radius, bool skipOwn,
                                std::uint16_t mask) {
    const Collision::CollisionSet* elements = object.collisionSet;
    if (!elements)
        return 0;
    const World::TransformValue& world = object.worldTransform;
    Vec3 local;
    // Box, cylinder and mesh data are in the object's frame, so the sphere's centre is brought
    // there once instead of moving every element to the world.
    Math::Transform::InverseTransformPoint(local, world.matrix, world.flags, centre);
    std::uint32_t hits = 0;
    const CollisionPart* first = elements->PartAt(0);
    // A mesh in part 0 stands for the whole object: its triangles are counted and the remaining
    // parts are not looked at. If that part is disabled the object has no hits.
    if (first && first->kind == Collision::PartKind::Mesh) {
        if (!elements->Enabled(0))
            return 0;
        for (const Collision::MeshGroup& group : first->groups) {
            if (skipOwn && OwnMaterial(*first, &group.surfaceKey, mask))
                continue;
            for (const Collision::MeshTriangle& t : group.triangles) {
                const auto& v = first->vertices;
                // The indices are checked against the vertex array before it is read, so a
                // triangle that points outside it is passed over.
                if (t.vertices[0] < v.size() && t.vertices[1] < v.size() && t.vertices[2] < v.size() &&
                    Collision::SphereIntersectsTriangle(local, radius, v[t.vertices[0]], v[t.vertices[1]],
                                                        v[t.vertices[2]]))
                    ++hits;
            }
        }
        return hits;
    }
    for (std::uint32_t i = 0; i < ElementCount; ++i) {
        const CollisionPart* part = elements->PartAt(i);
        if (!part || !elements->Enabled(i))
            continue;
        if (skipOwn && OwnMaterial(*part, nullptr, mask))
            continue;
        const float* p = part->parameters;
        bool touches = false;
        // Each kind is tested only when it has all the parameters its branch reads: six for a box,
        // four for a sphere, five for a cylinder. A part with fewer, or of another kind, touches
        // nothing.
        if (part->kind == Collision::PartKind::Box && part->parameterCount >= 6) {
            touches = Collision::SphereTouchesBox(local, radius, {p[3], p[4], p[5]}, {p[0], p[1], p[2]});
        } else if (part->kind == Collision::PartKind::Sphere && part->parameterCount >= 4) {
            Vec3 placed;
            Math::Transform::TransformPoint(placed, world.matrix, world.flags, {p[0], p[1], p[2]});
            const Vec3 d = centre - placed;
            // Compared in world space and squared to avoid a root. The comparison is strict: radii
            // 1 and 2 at distance 3 give 9 > 9, no touch, while distance 2.9 gives 9 > 8.41, a
            // touch.
            touches = (radius + p[3]) * (radius + p[3]) > Math::Dot(d, d);
        } else if (part->kind == Collision::PartKind::Cylinder && part->parameterCount >= 5) {
            touches = Collision::PointInCylinder({p[0], p[1], p[2]}, p[3], p[4], local, radius);
        }
        if (touches)
            ++hits;
    }
    return hits;
}

// Writes an object's token once per touched element, so the output can repeat an object, and
// returns the full number of hits even when the array is too small. With room for 4, an object
// with 3 hits followed by one with 2 writes A, A, A, B and returns 5.
std::int32_t FindObjectsInSphere(RefArray<std::uint32_t> out, Vec3 centre, float radius, std::int32_t include,
                                 std::int32_t exclude, std::int32_t kind, std::int32_t flags, std::int32_t max,
                                 Selected selected) {
    WorldContainer* world = CurrentWorld();
    if (!world)
        return 0;
    const GameObject* self = Live(selected);
    const std::uint16_t mask = self && self->shapeSet ? self->shapeSet->surfaceMask : 0;
    // Widened to 64 bits so the signed maximum and the unsigned array size compare correctly. A
    // negative maximum gives a negative limit: nothing is written, but the hits are still counted.
    const std::int64_t limit = std::min<std::int64_t>(max, out.count);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < world->triangleSetList.size(); ++i) {
        const vur::ziz::ObjectEntry& slot = world->triangleSetList[i];
        if (!slot.IsValid())
            continue;
        const GameObject& object = *slot.object;
        if (!Collision::IsListed(object) || !Collision::IsEnabled(object) || &object == self ||
            !Collision::MatchesQueryFilter(object, static_cast<std::uint32_t>(include),
                                           static_cast<std::uint32_t>(exclude), static_cast<std::uint32_t>(kind)))
            continue;
        // The bounds test throws out distant objects before their elements, possibly many
        // triangles, are tested one by one.
        if (!Collision::SphereTouchesObjectBounds(object, centre, radius))
            continue;
        if ((flags & SkipExcludedObjects) && (object.stateWord & ExcludedFromCasts))
            continue;
        const std::uint32_t hits = SphereElementHits(object, centre, radius, (flags & SkipOwnMaterials) != 0, mask);
        const std::uint32_t token = RefOf(&object).token;
        for (std::uint32_t h = 0; h < hits; ++h, ++count)
            if (count < limit)
                out.Set(static_cast<std::uint32_t>(count), token);
    }
    return count;
}

// --- A segment swept against hit shapes ---

bool SweepsHitShapes(const GameObject& object) {
    // SweepSegmentAgainstHitShapes applies this to the selected object and to each candidate, and
    // reads through shapeSet afterwards without a null test of its own, so this check must come
    // first.
    return Collision::IsListed(object) && (object.flagWord & HitShapeFlags) && HitShapes(const_cast<GameObject*>(&object));
}

// Whether the hit shape (in its object's frame) meets the triangles (pa, pb, nb) and (na, pa, nb) that the
// segment swept from its previous place p to its current place n.
bool ShapeMeetsSweep(const Shape& shape, const Vec3& pa, const Vec3& pb, const Vec3& na, const Vec3& nb) {
    // The two triangles share the diagonal from pa to nb and together cover the four-cornered area
    // between the old and new places of the segment.
    if (shape.kind == Collision::ShapeKind::Box)
        return Collision::BoxIntersectsTriangle(shape.BoxMin(), shape.BoxMax(), pa, pb, nb) ||
               Collision::BoxIntersectsTriangle(shape.BoxMin(), shape.BoxMax(), na, pa, nb);
    if (shape.kind != Collision::ShapeKind::Sphere)
        return false;
    const Vec3 spanA = Math::Cross(pb - pa, nb - pa);
    const Vec3 spanB = Math::Cross(pa - na, nb - na);
    // Both cross products vanish when neither triangle has area, as for a segment that has not
    // moved; pa to nb is then the segment itself and is tested as a line. If it only pivots about
    // pa, one triangle keeps its area and the triangle tests below still apply.
    if (Math::Dot(spanA, spanA) == 0.0f && Math::Dot(spanB, spanB) == 0.0f)
        return Collision::SegmentIntersectsSphere(pa, nb, shape.Centre(), shape.Radius());
    return Collision::SphereIntersectsTriangle(shape.Centre(), shape.Radius(), pa, pb, nb) ||
           Collision::SphereIntersectsTriangle(shape.Centre(), shape.Radius(), na, pa, nb);
}

// The shape of a channel when the channel is enabled (its first mapping channel's bit) and the shape
// usable by the tests.
const Shape* SweptChannelShape(const Collision::ShapeSet& set, std::int32_t channel) {
    const std::uint32_t index = ChannelIndex(set, channel);
    if (index == NoShape || index >= set.resource->shapeCount)
        return nullptr;
    // Several channels may map to one shape, and the first of them decides. If slots 2 and 5 both
    // hold shape 1, a request that resolves to shape 1 tests bit 2 of the used mask, even when it
    // came through channel 5.
    std::uint32_t first = 0;
    while (first < ChannelCount && set.resource->slots[first] != index)
        ++first;
    // The search can end without a match, so the end is checked before the shift uses the
    // position.
    if (first == ChannelCount || !((set.usedSlotMask >> first) & 1u))
        return nullptr;
    const Shape* shape = Collision::ShapeSet::EntryAt(&set, index);
    return shape && (shape->flags & Collision::ShapeFlags::Usable) ? shape : nullptr;
}

// Each object is reported at most once, and the loop ends when the output is full, so the result
// never exceeds the smaller of max and the array size. This differs from FindObjectsInSphere,
// which goes on counting.
std::int32_t SweepSegmentAgainstHitShapes(RefArray<std::uint32_t> out, std::int32_t max, Vec3 pointA, Vec3 pointB,
                                          std::int32_t channel, std::int32_t include, std::int32_t exclude,
                                          std::int32_t kind, Selected selected) {
    WorldContainer* world = CurrentWorld();
    GameObject* self = Live(selected);
    if (!world || !self || !(self->flagWord & HitShapeOnly) || max <= 0 || !SweepsHitShapes(*self))
        return 0;
    const std::int64_t limit = std::min<std::int64_t>(max, out.count);
    const World::TransformValue& previous = self->shapeSet->previousTransform;
    std::int32_t count = 0;
    for (std::size_t i = 0; i < world->shapeListB.size() && count < limit; ++i) {
        const vur::ziz::ObjectEntry& slot = world->shapeListB[i];
        if (!slot.IsValid() || slot.object == self)
            continue;
        GameObject& other = *slot.object;
        if (!Collision::MatchesQueryFilter(other, static_cast<std::uint32_t>(include),
                                           static_cast<std::uint32_t>(exclude), static_cast<std::uint32_t>(kind)) ||
            !SweepsHitShapes(other))
            continue;
        const Shape* shape = SweptChannelShape(*other.shapeSet, channel);
        if (!shape)
            continue;
        // Both places of the segment are taken into the other object's current frame, so the shape
        // can be tested with its stored values. The other object's own movement during the step
        // plays no part.
        const World::TransformValue inverse = World::Inverse(other.worldTransform);
        const World::TransformValue before = World::Compose(previous, inverse);
        const World::TransformValue now = World::Compose(self->worldTransform, inverse);
        Vec3 pa, pb, na, nb;
        Math::Transform::TransformPoint(pa, before.matrix, before.flags, pointA);
        Math::Transform::TransformPoint(pb, before.matrix, before.flags, pointB);
        Math::Transform::TransformPoint(na, now.matrix, now.flags, pointA);
        Math::Transform::TransformPoint(nb, now.matrix, now.flags, pointB);
        if (ShapeMeetsSweep(*shape, pa, pb, na, nb))
            out.Set(static_cast<std::uint32_t>(count++), RefOf(&other).token);
    }
    return count;
}

// --- A hit shape against a quad ---

bool SameSpot(const Vec3& a, const Vec3& b) {
    // An exact comparison with no tolerance: corners 0.001 apart are different spots.
    const Vec3 d = a - b;
    return Math::Dot(d, d) == 0.0f;
}

// The corners go row by row, not round the edge: the quad is split into (p1, p2, p4) and (p3, p1,
// p4), so p1 and p4 must be opposite. A unit square is (0,0,0), (1,0,0), (0,1,0), (1,1,0).
std::int32_t ShapeTouchesQuad(Vec3 p1, Vec3 p2, Vec3 p3, Vec3 p4, ObjectArg obj, std::int32_t shapeNumber) {
    GameObject* object = Live(obj);
    if (!object || !Collision::IsListed(*object) || shapeNumber < 0 || shapeNumber > 255)
        return 0;
    const Shape* shape = Collision::EntryFor(*object, static_cast<std::uint32_t>(shapeNumber));
    if (!shape)
        return 0;
    // The quad is moved into the object's frame, where the shape's box limits or centre and radius
    // can be used as stored.
    const World::TransformValue inverse = World::Inverse(object->worldTransform);
    Vec3 a, b, c, d;
    Math::Transform::TransformPoint(a, inverse.matrix, inverse.flags, p1);
    Math::Transform::TransformPoint(b, inverse.matrix, inverse.flags, p2);
    Math::Transform::TransformPoint(c, inverse.matrix, inverse.flags, p3);
    Math::Transform::TransformPoint(d, inverse.matrix, inverse.flags, p4);
    if (shape->kind == Collision::ShapeKind::Box)
        return Collision::BoxIntersectsTriangle(shape->BoxMin(), shape->BoxMax(), a, b, d) ||
               Collision::BoxIntersectsTriangle(shape->BoxMin(), shape->BoxMax(), c, a, d);
    if (shape->kind != Collision::ShapeKind::Sphere)
        return 0;
    const Vec3& centre = shape->Centre();
    const float r = shape->Radius();
    // A triangle with two corners on one spot has no area, so a line test replaces the triangle
    // tests. The first match decides: a on b leaves the line a to d, b on d leaves a to b.
    if (SameSpot(a, b))
        return Collision::SegmentIntersectsSphere(a, d, centre, r);
    if (SameSpot(b, d))
        return Collision::SegmentIntersectsSphere(a, b, centre, r);
    if (SameSpot(a, c) || SameSpot(c, d))
        return Collision::SegmentIntersectsSphere(a, d, centre, r);
    if (SameSpot(a, d))
        return Collision::SegmentIntersectsSphere(a, b, centre, r);
    return Collision::SphereIntersectsTriangle(centre, r, a, b, d) ||
           Collision::SphereIntersectsTriangle(centre, r, c, a, d);
}

// A number may appear twice only with game masks that do not overlap, as 18022 and 18023 do,
// because the argument lists differ between games. ShapeTouchesQuad is the one native here without
// a selected object, and so the one marked Untouched.
constexpr NativeRow CastTable[] = {
    Row<CastSweptSphere, Selection::Reset>(11009),
    Row<CastRay, Selection::Reset>(11010),
    Row<CastAmongPartners, Selection::Reset>(11050),
    Row<CastRayFiltered, Selection::Reset>(18022, Game0 | Game1),
    Row<CastRayFilteredAmong, Selection::Reset>(18022, Game2),
    Row<CastRaySized, Selection::Reset>(18023, Game0 | Game1),
    Row<CastRaySizedAmong, Selection::Reset>(18023, Game2),
    Row<FindObjectsInSphere, Selection::Reset>(11039),
    Row<SweepSegmentAgainstHitShapes, Selection::Reset>(11044),
    Row<ShapeTouchesQuad, Selection::Untouched>(11054),
};

} // namespace

// The table has static storage, so the rows handed out stay valid for the whole run.
NativeRows CastRows() {
    return CastTable;
}

} // namespace Engine::AI::Natives
