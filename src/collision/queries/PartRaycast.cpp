/*
 * Casts a ray at one object's collision parts and writes what it meets to the hit record and the
 * world's last hit. A mesh in part 0 goes to CastMesh, which brings the ray into the object's
 * unscaled frame and tests triangles through MeshCast; otherwise CastPrimitive tests the parts one
 * after another. The hit record's t is input as well as output: the caller sets it to the farthest
 * distance allowed, and each recorded hit replaces it as the limit for the tests that follow. The
 * direction must be of unit length for t to be a distance.
 */
#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectRaycast.h"
#include "collision/shapes/CollisionSet.h"

#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace Transform = Math::Transform;

constexpr std::size_t RayTestedParts = 8;
constexpr float AxisParallelLimit = 1e-5f;

// A surface without a record is never skipped. The mask has 16 bits, so only the low half of the
// record's flags can match it; the soft and passable bits are tested on their own.
bool SurfaceSkipped(const SurfaceRecord* record, const CastFilter& filter, std::uint16_t mask) {
    if (!record)
        return false;
    return (filter.skipMaskedSurfaces && (record->flags & mask)) ||
           (filter.skipSoftSurfaces && (record->flags & SurfaceFlags::Soft)) ||
           (filter.skipPassableSurfaces && (record->flags & SurfaceFlags::Passable));
}

// One mesh cast: the ray in the mesh's frame (the object's transform without its scale) and what it
// reports to.
struct MeshCast {
    vur::ziz::WorldContainer* world;
    GameObject& object;
    const CollisionPart& part;
    const CastFilter& filter;
    RayHit& hit;
    // Must be 0 on entry: Run looks at it after each triangle and would end after the first one if
    // it were already set.
    std::uint8_t& stop;
    Transform::Value rigid;
    Transform::Flags rigidFlags;
    Vec3 origin;
    Vec3 direction;
    // Stays false when an any-hit filter ends the search, so the cast then returns false and only
    // stop tells of the hit.
    bool recorded = false;

    // The global index of the first triangle of a group.
    std::size_t FirstTriangle(std::size_t group) const {
        // Face normals are stored for the whole mesh in group order, while triangles are numbered
        // within their group. With groups of 4, 6 and 3 triangles, group 2 starts at 4 + 6 = 10,
        // so its triangle 1 uses normal 11.
        std::size_t first = 0;
        for (std::size_t g = 0; g < group; ++g)
            first += part.groups[g].triangles.size();
        return first;
    }

    void TestTriangle(const MeshGroup& group, std::size_t first, std::size_t j,
                      const SurfaceRecord* surface) {
        // Cell entries name triangles by number, so the triangle, its vertices and its normal are
        // each checked against their arrays before use; an index out of range drops the triangle
        // and the cast goes on.
        if (j >= group.triangles.size())
            return;
        const MeshTriangle& triangle = group.triangles[j];
        const std::size_t global = first + j;
        for (std::uint16_t v : triangle.vertices)
            if (v >= part.vertices.size())
                return;
        if (global >= part.faceNormals.size())
            return;
        const Vec3& faceNormal = part.faceNormals[global];
        // A positive dot product means that the face points the same way as the ray, so the ray
        // would meet its back. Both vectors are in the mesh's frame, so the stored normal needs no
        // turning for this.
        if (!filter.twoSided && Math::Dot(faceNormal, direction) > 0.0f)
            return;
        float t = 0.0f;
        Vec3 local;
        // The ray's frame has no scale, so t is the same distance here as in the world and can be
        // compared with the limit directly. The comparison is strict: of two triangles at the same
        // distance, the one tested first stays.
        if (!RayIntersectsTriangle(origin, direction, part.vertices[triangle.vertices[0]],
                                   part.vertices[triangle.vertices[1]], part.vertices[triangle.vertices[2]],
                                   &t, &local, false) ||
            !(t < hit.t))
            return;
        // This comes before any write to the hit, so an any-hit cast leaves the hit record and the
        // world's last hit as they were.
        if (filter.anyHit) {
            *filter.anyHit = 0;
            stop = 1;
            return;
        }
        hit.object = &object;
        // The point goes back through the same unscaled transform that brought the ray in; the
        // full one would move it off the ray of a scaled object. The normal takes the full
        // transform and is normalised afterwards, since scale changes its length.
        Transform::TransformPoint(hit.point, rigid, rigidFlags, local);
        const World::TransformValue& full = object.worldTransform;
        Vec3 turned;
        Transform::RotateScaleVector(turned, full.matrix, full.flags, faceNormal);
        hit.normal = Math::Normalize3(turned);
        hit.t = t;
        hit.surface = surface;
        if (world)
            world->lastHit = {hit.point, hit.normal, surface};
        recorded = true;
    }

    void Run(float maxLength, std::uint16_t mask) {
        const bool filtering =
            filter.skipMaskedSurfaces || filter.skipSoftSurfaces || filter.skipPassableSurfaces;
        // The grid serves only a mesh without secondary data. The length limits which cells are
        // opened and nothing else: whether a triangle counts depends on the hit's t, and the
        // search by groups below does not use the length at all.
        if (part.secondary.empty() && part.hasGrid) {
            // Cells are not visited in order of distance, so a hit does not end the loop; nearer
            // triangles in later cells must still get their turn. A triangle listed in several
            // cells is merely tested again, and the strict comparison keeps it from being recorded
            // twice.
            for (const MeshCell& cell : part.cells) {
                if (!SegmentHitsBox(origin, direction, maxLength, {cell.min, cell.max}))
                    continue;
                for (const CellEntry& entry : cell.entries) {
                    if (entry.group >= part.groups.size())
                        continue;
                    const MeshGroup& group = part.groups[entry.group];
                    const SurfaceRecord* surface = nullptr;
                    // The surface is looked up here only when a filter needs it, so an unfiltered
                    // hit found through the grid carries a null surface. The search by groups
                    // looks it up in every case.
                    if (filtering) {
                        surface = CollisionPart::FindSurface(&part, &group.surfaceKey);
                        if (SurfaceSkipped(surface, filter, mask))
                            continue;
                    }
                    const std::size_t first = FirstTriangle(entry.group);
                    for (std::uint16_t j : entry.triangles) {
                        TestTriangle(group, first, j, surface);
                        if (stop)
                            return;
                    }
                }
            }
            return;
        }
        std::size_t first = 0;
        for (const MeshGroup& group : part.groups) {
            const SurfaceRecord* surface = CollisionPart::FindSurface(&part, &group.surfaceKey);
            if (!(filtering && SurfaceSkipped(surface, filter, mask))) {
                for (std::size_t j = 0; j < group.triangles.size(); ++j) {
                    TestTriangle(group, first, j, surface);
                    if (stop)
                        return;
                }
            }
            // Skipped groups must be counted too, or the triangles of later groups would be paired
            // with the wrong face normals.
            first += group.triangles.size();
        }
    }
};

bool CastMesh(vur::ziz::WorldContainer* world, GameObject& object, const CollisionPart& part,
              const Vec3& origin, const Vec3& direction, float maxLength, std::uint16_t mask,
              const CastFilter& filter, RayHit& hit, std::uint8_t& stop) {
    MeshCast cast{
        world, object, part, filter, hit, stop, object.worldTransform.matrix, object.worldTransform.flags,
        {},    {}};
    // Only the cast's own copy changes. The scale flag and the fourth element of each row, where
    // the axis scales are kept, are cleared together, so that the matrix and its flags agree.
    cast.rigidFlags.hasScale = 0;
    for (int row = 0; row < 3; ++row)
        cast.rigid.m[row][3] = 0.0f;
    // Without rotation the frame differs from the world by a translation alone, so a subtraction
    // replaces the inversion and the direction stays as it is.
    if (!cast.rigidFlags.hasRotation) {
        cast.origin = origin - cast.rigid.Translation();
        cast.direction = direction;
    } else {
        Transform::Value inverse{};
        Transform::Flags inverseFlags;
        Transform::Invert(cast.rigid, cast.rigidFlags, inverse, inverseFlags);
        Transform::TransformPoint(cast.origin, inverse, inverseFlags, origin);
        Vec3 turned;
        Transform::RotateVector(turned, inverse, inverseFlags, direction);
        // Normalised again so that t along the turned ray remains a distance.
        cast.direction = Math::Normalize3(turned);
    }
    cast.Run(maxLength, mask);
    return cast.recorded;
}

// A primitive part's record for the mask filter without resolving surfaces: the part's surface id looked
// up among the first keys of part 0's table (the last equal key wins).
const SurfaceRecord* RecordInFirstPartTable(const CollisionSet& set, const CollisionPart& part) {
    const CollisionPart* first = set.PartAt(0);
    const SurfaceTable* table = first ? first->surfaceTable : nullptr;
    if (!table || !part.surfaceTable)
        return nullptr;
    // The part's own key count also bounds the search: a part whose table has 2 keys is looked up
    // among the first 2 keys of part 0, however many that table holds.
    const std::size_t n =
        std::min({part.surfaceTable->keys.size(), table->keys.size(), table->records.size()});
    const SurfaceRecord* found = nullptr;
    for (std::size_t i = 0; i < n; ++i)
        if (table->keys[i] == part.surfaceId)
            found = &table->records[i];
    return found;
}

// The hit of one primitive part within limit, in world terms; false for a miss or an unusable part.
bool CastPrimitive(const GameObject& object, const CollisionPart& part, const Vec3& origin,
                   const Vec3& direction, float limit, Vec3& point, Vec3& normal, float& t) {
    const World::TransformValue& world = object.worldTransform;
    const float* p = part.parameters;
    switch (part.kind) {
    case PartKind::Box: {
        if (part.parameterCount < 6)
            return false;
        Vec3 localOrigin, localDirection, local;
        RayToObjectLocal(object, origin, direction, localOrigin, localDirection);
        const Box box{{p[3], p[4], p[5]}, {p[0], p[1], p[2]}};
        if (!RayIntersectsBox(localOrigin, localDirection, box, &local, limit, &t))
            return false;
        // The point was found in the object's frame and is carried back with the full transform. A
        // box hit gives no normal: it is left zero, and the caller then keeps the world's previous
        // one.
        Transform::TransformPoint(point, world.matrix, world.flags, local);
        normal = {};
        return true;
    }
    case PartKind::Sphere: {
        if (part.parameterCount < 4)
            return false;
        Vec3 centre;
        Transform::TransformPoint(centre, world.matrix, world.flags, {p[0], p[1], p[2]});
        const float rr = p[3] * p[3];
        const Vec3 toCentre = centre - origin;
        const float distanceSquared = Math::Dot(toCentre, toCentre);
        normal = {0.0f, 0.0f, 1.0f};
        // An origin inside the sphere counts as a hit with t = -1 and a zero point; callers can
        // tell it from a real entry by the negative t.
        if (distanceSquared < rr) {
            point = {};
            t = -1.0f;
            return true;
        }
        // tca is the distance along the ray to the place nearest the centre, mm the squared
        // distance from there to the centre. For origin (0,0,0), direction (1,0,0), centre
        // (10,3,0) and radius 5, tca is 10 and mm is 109 - 100 = 9, so the entry lies at 10 -
        // sqrt(25 - 9) = 6. A negative tca means that the sphere lies behind.
        const float tca = Math::Dot(toCentre, direction);
        const float mm = distanceSquared - tca * tca;
        if (!(tca >= 0.0f && mm <= rr))
            return false;
        const float entry = tca - std::sqrt(rr - mm);
        if (!(entry <= limit))
            return false;
        t = entry;
        point = origin + direction * entry;
        return true;
    }
    case PartKind::Cylinder: {
        if (part.parameterCount < 5)
            return false;
        Vec3 localOrigin, localDirection, local;
        RayToObjectLocal(object, origin, direction, localOrigin, localDirection);
        // A ray within 1e-5 of the cylinder's axis direction, either way along it, counts as a
        // miss.
        if (std::fabs(std::fabs(localDirection.z) - 1.0f) < AxisParallelLimit)
            return false;
        if (!RayIntersectsCylinder(localOrigin, localDirection, {p[0], p[1], p[2]}, {0.0f, 0.0f, 1.0f}, p[3],
                                   p[4], limit, &t, &local, nullptr))
            return false;
        Transform::TransformPoint(point, world.matrix, world.flags, local);
        // The reversed ray direction stands in for the normal; it does not follow the curve of the
        // cylinder.
        normal = -direction;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool RaycastObjectParts(vur::ziz::WorldContainer* world, GameObject& object, const Vec3& origin,
                        const Vec3& direction, float maxLength, std::uint16_t surfaceMask,
                        const CastFilter& filter, bool allowMesh, bool resolveSurfaces, RayHit& hit,
                        std::uint8_t& stop) {
    const CollisionSet* set = object.collisionSet;
    if (!set || set->partCount == 0)
        return false;
    const CollisionPart* first = set->PartAt(0);
    // A mesh in part 0 settles the result by itself: when it is disabled or not allowed, the
    // object is missed even if other parts are enabled.
    if (first && first->kind == PartKind::Mesh) {
        if (!allowMesh || !set->Enabled(0))
            return false;
        return CastMesh(world, object, *first, origin, direction, maxLength, surfaceMask, filter, hit, stop);
    }

    bool recorded = false;
    for (std::size_t i = 0; i < set->partCount; ++i) {
        if (i % 32 >= RayTestedParts || !set->Enabled(i))
            continue;
        const CollisionPart* part = set->PartAt(i);
        if (!part)
            continue;
        // Of the filter's settings, primitive parts heed only this one; the soft, passable,
        // two-sided and any-hit settings act on meshes alone.
        if (filter.skipMaskedSurfaces && part->surfaceTable) {
            const SurfaceRecord* record = resolveSurfaces ? CollisionPart::FindSurface(part, nullptr)
                                                          : RecordInFirstPartTable(*set, *part);
            if (record && (record->flags & surfaceMask))
                continue;
        }
        Vec3 point, normal;
        float t = 0.0f;
        // The current hit's t is passed as the limit, so a sphere entered farther away than an
        // earlier part's hit is refused.
        if (!CastPrimitive(object, *part, origin, direction, hit.t, point, normal, t))
            continue;
        const SurfaceRecord* surface = resolveSurfaces ? CollisionPart::FindSurface(part, nullptr) : nullptr;
        hit.object = &object;
        hit.point = point;
        hit.normal = normal;
        hit.t = t;
        hit.surface = surface;
        if (world) {
            world->lastHit.point = point;
            world->lastHit.surface = surface;
            if (part->kind != PartKind::Box)
                world->lastHit.normal = normal;
        }
        recorded = true;
    }
    return recorded;
}

} // namespace Engine::Collision
