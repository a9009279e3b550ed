/*
 * Finds the nearest object that a ray hits in a world. Each cast walks one list of objects, drops
 * candidates by flags, filter and volume, and hands the rest to a mesh or part test. All tests
 * share one RayHit whose t starts at the maximum distance and shrinks with each hit, so a later
 * object counts only when it is nearer. With an any-hit output the cast can end early and return
 * null, so the caller has to read that output and not the returned object.
 */
#include "collision/queries/WorldCasts.h"

#include "ai/machine/ValueTypes.h"
#include "ai/natives/CollisionOptions.h"
#include "collision/primitives/Primitives.h"
#include "collision/queries/ObjectAccess.h"
#include "collision/queries/ObjectQueries.h"
#include "collision/queries/ObjectRaycast.h"
#include "collision/queries/QuerySet.h"
#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ObjectVolume.h"
#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;
namespace Transform = Math::Transform;

constexpr std::uint32_t GroupFlag = 0x2;
constexpr std::uint32_t SkipFlaggedPartsOption = 0x8;
constexpr std::uint8_t FlaggedPart = 0x2;

// A mask of 0 shares no bit with any surface, so a caster without a shape set skips no surface by
// its class bits.
std::uint16_t SurfaceMaskOf(const GameObject* self) {
    if (!self || !(self->flagWord & Flags::ShapeInstance) || !self->shapeSet)
        return 0;
    return self->shapeSet->surfaceMask;
}

RayHit StartHit(float maxDistance) {
    RayHit hit;
    hit.t = maxDistance;
    return hit;
}

// The details are overwritten on a miss too: they then hold a null object and t at the maximum
// distance. After an early end they hold an empty record with t at 0.
GameObject* Finish(const RayHit& hit, RayHit* details) {
    if (details)
        *details = hit;
    return hit.object;
}

// Compares the bounds of the triangle with those of the ray's remaining stretch. A gap on one axis
// rules a hit out, such as a triangle from 5 to 7 in x against a ray from 0 to 4, while an overlap
// on all three only means that the exact test must run. Bounds that touch count as meeting.
bool RangesMeet(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& from, const Vec3& to) {
    for (int axis = 0; axis < 3; ++axis) {
        const float a = Component(v0, axis), b = Component(v1, axis), c = Component(v2, axis);
        const float low = std::min({a, b, c});
        const float high = std::max({a, b, c});
        const float rayLow = std::min(Component(from, axis), Component(to, axis));
        const float rayHigh = std::max(Component(from, axis), Component(to, axis));
        if (low > rayHigh || high < rayLow)
            return false;
    }
    return true;
}

// Casts against the triangles of an object's visual mesh. True when an any-hit output ends the cast.
bool CastVisualMesh(vur::ziz::WorldContainer& world, GameObject& object, const Resource::MeshRecord& mesh,
                    const Vec3& origin, const Vec3& direction, RayHit& hit, std::uint32_t* anyHit) {
    const World::TransformValue& placement = object.worldTransform;
    const bool scaled = placement.flags.hasScale != 0;
    // Without rotation or scale, subtracting the position is the whole way into the mesh's frame,
    // so the inverse is built only when one of them is present.
    const bool turned = placement.flags.hasRotation || scaled;
    // The ray and the far end of its current best range, in the mesh's frame.
    Transform::Value inverse{};
    Transform::Flags inverseFlags;
    if (turned)
        Transform::Invert(placement.matrix, placement.flags, inverse, inverseFlags);
    const Vec3 position = PositionOf(object);
    const auto toLocal = [&](const Vec3& p) {
        Vec3 local = p - position;
        // This replaces the difference above and starts from the world point p, since the inverse
        // already takes the position out.
        if (turned)
            Transform::TransformPoint(local, inverse, inverseFlags, p);
        return local;
    };
    Vec3 localOrigin = origin - position;
    Vec3 localDirection = direction;
    if (turned)
        RayToObjectLocal(object, origin, direction, localOrigin, localDirection);
    // hit.t may already be lowered by an earlier object, so the range test starts with the
    // shortened ray.
    Vec3 localEnd = toLocal(origin + direction * hit.t);

    const std::size_t vertexCount = mesh.positions.size() / 3;
    const auto vertex = [&](std::uint16_t i) {
        return Vec3{mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2]};
    };
    for (const Resource::MeshElement& element : mesh.elements) {
        for (std::uint32_t triangle = 0; triangle < element.indexCount / 3; ++triangle) {
            const std::size_t base = static_cast<std::size_t>(element.firstIndex) + 3 * triangle;
            // An element that runs past the index list ends here, whereas a triangle with a vertex
            // index out of range is skipped alone and the ones after it are still tested.
            if (base + 2 >= mesh.positionIndices.size())
                break;
            const std::uint16_t i0 = mesh.positionIndices[base];
            const std::uint16_t i1 = mesh.positionIndices[base + 1];
            const std::uint16_t i2 = mesh.positionIndices[base + 2];
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            const Vec3 v0 = vertex(i0), v1 = vertex(i1), v2 = vertex(i2);
            if (!RangesMeet(v0, v1, v2, localOrigin, localEnd))
                continue;
            float t = 0.0f;
            Vec3 local;
            if (!RayIntersectsTriangle(localOrigin, localDirection, v0, v1, v2, &t, &local, scaled))
                continue;
            Vec3 point;
            Transform::TransformPoint(point, placement.matrix, placement.flags, local);
            // Scale changes lengths, so t from the mesh's frame cannot be compared with hit.t and
            // the distance is measured between world points: at a uniform scale of 2, a local
            // stretch of 3 is 6 in the world. Rotation and shift keep lengths, so t serves as it
            // is.
            const float distance = scaled ? Math::Length3(point - origin) : t;
            // On equal distances the earlier triangle or object keeps the hit, and a NaN distance
            // is refused.
            if (!(distance < hit.t))
                continue;
            // One hit within range is enough here, so the search for a nearer one stops and
            // neither the hit nor the world's record is written.
            if (anyHit) {
                *anyHit = 0;
                return true;
            }
            Vec3 w0, w1, w2;
            // The normal comes from the corners in world space, because an uneven scale would tilt
            // one computed in the mesh's frame. Which side it points to follows the vertex order,
            // not the ray's direction.
            Transform::TransformPoint(w0, placement.matrix, placement.flags, v0);
            Transform::TransformPoint(w1, placement.matrix, placement.flags, v1);
            Transform::TransformPoint(w2, placement.matrix, placement.flags, v2);
            hit.object = &object;
            hit.point = point;
            hit.t = distance;
            hit.normal = Math::Normalize3(Math::Cross(w1 - w0, w2 - w0));
            world.lastHit.point = point;
            world.lastHit.normal = hit.normal;
            if (scaled)
                world.lastHit.surface = nullptr;
            // Later triangles only count when nearer.
            localEnd = toLocal(origin + direction * hit.t);
        }
    }
    return false;
}

// Only the root of the graphic tree is looked at. Its type has to be checked before the cast to a
// mesh record, which is valid for that type alone.
const Resource::MeshRecord* CastableMesh(const GameObject& object) {
    const Resource::GraphicObject* node = object.visual ? object.visual->graphicTree : nullptr;
    if (!node || node->type != Resource::GraphicMesh)
        return nullptr;
    const auto& mesh = static_cast<const Resource::MeshRecord&>(*node);
    if (mesh.positions.empty() || mesh.positionIndices.size() < 3)
        return nullptr;
    return &mesh;
}

// The width and height the size filters compare: a box's larger horizontal extent and its vertical
// extent; a sphere's radius for both; a cylinder's radius and half height.
void VolumeSize(const GameObject& object, float& width, float& height) {
    const float(&v)[6] = object.bounds.working;
    switch (FormOf(v)) {
    case VolumeForm::Sphere:
        width = height = v[3];
        return;
    case VolumeForm::Cylinder:
        width = v[3];
        height = v[4];
        return;
    case VolumeForm::Box:
        width = std::max(v[3] - v[0], v[4] - v[1]);
        height = v[5] - v[2];
        return;
    }
}

// A limit of 0 or less is off, and a size equal to its limit is too small. As a sphere reports its
// radius, a minWidth of 2 drops a sphere 4 across as well as a box 2 wide.
bool TooSmall(const GameObject& object, const CastFilter& query) {
    if (query.minWidth <= 0.0f && query.minHeight <= 0.0f)
        return false;
    float width = 0.0f, height = 0.0f;
    VolumeSize(object, width, height);
    return (query.minWidth > 0.0f && width <= query.minWidth) ||
           (query.minHeight > 0.0f && height <= query.minHeight);
}

bool Excluded(const GameObject& object, const CastFilter& query) {
    return query.skipExcluded && (object.stateWord & StateFlags::ExcludedFromCasts);
}

} // namespace

GameObject* CastShape(vur::ziz::WorldContainer& world, const GameObject* self, const Vec3& origin,
                      const Vec3& direction, float maxDistance, const CastFilter& query, RayHit* details) {
    // Set before any test, so that a cast which meets nothing leaves 1 behind.
    if (query.anyHit)
        *query.anyHit = 1;
    // The part tests of this cast skip masked surfaces whatever the caller chose; its other
    // choices are kept in the copy.
    CastFilter filter = query;
    filter.skipMaskedSurfaces = 1;
    const std::uint16_t mask = SurfaceMaskOf(self);
    RayHit hit = StartHit(maxDistance);

    for (std::size_t i = 0; i < world.listedObjects.size(); ++i) {
        const vur::ziz::ObjectEntry& slot = world.listedObjects[i];
        if (!slot.IsValid())
            continue;
        GameObject& object = *slot.object;
        // The volume test comes last, after the cheaper flag tests have thinned the list, and
        // takes hit.t as its length, so that objects beyond the nearest hit can drop out.
        if (!(object.flagWord & (Flags::Visual | GroupFlag)) || &object == self || Excluded(object, query) ||
            !MatchesQueryFilter(object, query.a, query.b, query.k) ||
            !RayHitsObjectVolume(object, origin, direction, hit.t))
            continue;
        // An object with the visual flag is tested by its mesh alone: when that mesh is absent or
        // its draw flag is off, the ray passes, even if the object also has triangle sets. Parts
        // are reached only through the group flag.
        if (object.flagWord & Flags::Visual) {
            const Resource::MeshRecord* mesh = CastableMesh(object);
            if (mesh && ObjectShapeFlag(object, false, false) &&
                CastVisualMesh(world, object, *mesh, origin, direction, hit, query.anyHit))
                return Finish(RayHit{}, details);
        } else if (object.flagWord & Flags::TriangleSets) {
            std::uint8_t stop = 0;
            RaycastObjectParts(&world, object, origin, direction, hit.t, mask, filter, false, false, hit,
                               stop);
            if (stop)
                return Finish(RayHit{}, details);
        }
    }
    return Finish(hit, details);
}

GameObject* CastSegment(vur::ziz::WorldContainer& world, const GameObject* self, const Vec3& origin,
                        const Vec3& direction, float maxDistance, const CastFilter& query, RayHit* details) {
    // The game is checked first, so in game 0 the caster's options are not read and flagged parts
    // are tested like others.
    const bool skipFlaggedParts =
        Core::CurrentGame() != 0 && (CollisionOptions(self) & SkipFlaggedPartsOption) != 0;
    if (query.anyHit)
        *query.anyHit = 1;
    // Looked up once per cast. When the player is not to be excluded this stays null and matches
    // no object, because the test below drops null pointers before it compares.
    const GameObject* player =
        query.excludePlayer ? World::Objects::LiveFromToken(AI::Designated.slot[0]) : nullptr;
    const std::uint16_t mask = SurfaceMaskOf(self);
    RayHit hit = StartHit(maxDistance);

    const auto test = [&](GameObject* object) {
        // The null check must come first, as the other conditions read the object. Objects from
        // the caller's own list have to be listed, enabled and pass the filter just like those of
        // the world.
        if (!object || !(object->flagWord & Flags::TriangleSets) || !IsListed(*object) ||
            !IsEnabled(*object) || !MatchesQueryFilter(*object, query.a, query.b, query.k) ||
            object == self || object == player || object == query.skipObject || TooSmall(*object, query))
            return false;
        if (skipFlaggedParts) {
            // The flag of the first part decides for the whole object; flags on later parts are
            // not consulted.
            const CollisionPart* first = object->collisionSet ? object->collisionSet->PartAt(0) : nullptr;
            if (first && (first->flags & FlaggedPart))
                return false;
        }
        if (!RayHitsObjectVolume(*object, origin, direction, hit.t) || Excluded(*object, query))
            return false;
        std::uint8_t stop = 0;
        // The caller's filter goes in unchanged, so here it is the caller who decides whether
        // masked surfaces are skipped, unlike in CastShape.
        RaycastObjectParts(&world, *object, origin, direction, hit.t, mask, query, true, true, hit, stop);
        return stop != 0;
    };

    // A given list replaces the world's list entirely, so an empty one makes the cast a miss.
    if (query.objects) {
        for (GameObject* object : *query.objects)
            if (test(object))
                return Finish(RayHit{}, details);
    } else {
        for (std::size_t i = 0; i < world.triangleSetList.size(); ++i) {
            const vur::ziz::ObjectEntry& slot = world.triangleSetList[i];
            // The slot is checked before its object is used, and a stop ends the whole walk, not
            // just the test of this object.
            if (slot.IsValid() && test(slot.object))
                return Finish(RayHit{}, details);
        }
    }
    return Finish(hit, details);
}

} // namespace Engine::Collision
