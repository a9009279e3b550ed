/*
 * Tests points, spheres and boxes against an object's collision volume, and a surface against mode
 * bits. FormOf or PlaceVolume first tells which form the volume has, and each form then gets its
 * own test. ContainsPoint adds the working bounds to the position without turning them, while the
 * other volume tests use PlaceVolume or TurnedVolumeCentre. Nothing is stored; VolumesOverlap also
 * depends on the current game.
 */
#include "collision/queries/ObjectQueries.h"

#include "collision/shapes/CollisionSet.h"
#include "collision/shapes/ShapeSet.h"
#include "collision/shapes/Overlap.h"
#include "collision/shapes/VolumePlacement.h"
#include "core/AppState.h"

#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

bool StrictlyInside(const Vec3& p, const Vec3& min, const Vec3& max) {
    return p.x > min.x && p.x < max.x && p.y > min.y && p.y < max.y && p.z > min.z && p.z < max.z;
}

// The lower corner is in elements 0 to 2 and the upper in 3 to 5. Equality on a single axis is
// enough, since such a box has no inside.
bool Degenerate(const float (&box)[6]) {
    return box[0] == box[3] || box[1] == box[4] || box[2] == box[5];
}

} // namespace

bool ContainsPoint(const GameObject& object, const Vec3& point) {
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = PositionOf(object);
    // The centre for a sphere or cylinder, but the lower corner for a box. Element 3 is the radius
    // of the round forms and element 4 the cylinder's half height: with position z 10, offset 2
    // and half height 3, a point must lie between z 9 and 15.
    const Vec3 c{position.x + v[0], position.y + v[1], position.z + v[2]};
    switch (FormOf(v)) {
    case VolumeForm::Sphere: {
        if (v[3] == 0.0f)
            return false;
        const Vec3 d = point - c;
        return v[3] * v[3] > Math::Dot(d, d);
    }
    case VolumeForm::Cylinder: {
        if (v[3] == 0.0f)
            return false;
        const float dx = point.x - c.x;
        const float dy = point.y - c.y;
        // A point exactly on the curved side still counts as inside, while one exactly on an end
        // does not.
        if (dx * dx + dy * dy > v[3] * v[3])
            return false;
        return std::fabs(c.z - point.z) < v[4];
    }
    case VolumeForm::Box:
        break;
    }
    // Here the point is taken into the object's frame instead of placing the box in the world, so
    // the box follows the object's rotation.
    if (object.flagWord & vur::ziz::ObjectFlags::ExtraBounds) {
        const float(&local)[6] = object.bounds.view;
        if (Degenerate(local))
            return false;
        Vec3 inObject;
        Math::Transform::InverseTransformPoint(inObject, object.worldTransform.matrix,
                                               object.worldTransform.flags, point);
        return StrictlyInside(inObject, {local[0], local[1], local[2]}, {local[3], local[4], local[5]});
    }
    if (Degenerate(v))
        return false;
    return StrictlyInside(point, c, {position.x + v[3], position.y + v[4], position.z + v[5]});
}

bool VolumesOverlap(const GameObject& a, const GameObject& b, bool swap) {
    if (!IsEnabled(a) || !IsEnabled(b))
        return false;
    const GameObject& owner = swap ? b : a;
    const bool firstGame = Core::CurrentGame() == 0;
    const GameObject& pointOwner = firstGame && swap ? a : b;
    const Vec3 point = PositionOf(pointOwner);
    // Game 0 tests a box as PlaceVolume places it; round forms, and boxes in other games, go
    // through ContainsPoint.
    if (firstGame && FormOf(owner.bounds.working) == VolumeForm::Box) {
        const PlacedVolume volume = PlaceVolume(owner);
        return StrictlyInside(point, volume.box.min, volume.box.max);
    }
    return ContainsPoint(owner, point);
}

bool ObjectWithinDistance(const GameObject& object, const Vec3& point, float distance) {
    if (FormOf(object.bounds.working) == VolumeForm::Box) {
        const PlacedVolume volume = PlaceVolume(object);
        for (int axis = 0; axis < 3; ++axis) {
            const float p = Component(point, axis);
            const float low = Component(volume.box.min, axis);
            const float high = Component(volume.box.max, axis);
            // Each axis is compared by itself, so this is not the straight distance to the box:
            // with distance 5, a point 4 beyond the box on both x and y passes, although it is
            // about 5.66 away.
            const float outside = p < low ? low - p : (p > high ? p - high : 0.0f);
            if (outside > distance)
                return false;
        }
        return true;
    }
    // A cylinder is treated as a sphere here; its height plays no part.
    const Vec3 centre = TurnedVolumeCentre(object, true);
    return Math::Length3(point - centre) < LargestScale(object) * object.bounds.working[3] + distance;
}

bool VolumeOverlapsBox(const GameObject& object, const Vec3& min, const Vec3& max) {
    if (FormOf(object.bounds.working) == VolumeForm::Box) {
        const PlacedVolume volume = PlaceVolume(object);
        // Boxes that merely share a face count as overlapping.
        return volume.box.min.x <= max.x && min.x <= volume.box.max.x && volume.box.min.y <= max.y &&
               min.y <= volume.box.max.y && volume.box.min.z <= max.z && min.z <= volume.box.max.z;
    }
    const Vec3 centre = TurnedVolumeCentre(object, true);
    return SphereOverlapsBoxAxes(centre, object.bounds.working[3] * LargestScale(object), min, max);
}

bool SurfaceAllowed(const CollisionPart& part, std::uint32_t name, const GameObject& object,
                    std::uint32_t mode) {
    // Anything that cannot be judged is allowed: no mode bit set, no surface table, or no record
    // under that name.
    if (!(mode & (0x2 | 0x4 | 0x8)) || !part.surfaceTable)
        return true;
    const SurfaceRecord* record = CollisionPart::FindSurface(&part, &name);
    if (!record)
        return true;
    // Without a shape set the mask is 0, so mode bit 0x2 refuses nothing. With mask 0x0010, a
    // record with flags 0x0030 is refused under that bit.
    const std::uint32_t mask = object.shapeSet ? object.shapeSet->surfaceMask : 0;
    if ((mode & 0x2) && (record->flags & 0xFFFF & mask))
        return false;
    if ((mode & 0x4) && (record->flags & SurfaceFlags::Soft))
        return false;
    return !((mode & 0x8) && (record->flags & SurfaceFlags::Passable));
}

bool SphereTouchesObjectBounds(const GameObject& object, const Vec3& centre, float radius) {
    const PlacedVolume placed = PlaceVolume(object);
    switch (placed.form) {
    case VolumeForm::Sphere: {
        const Vec3 d = centre - placed.centre;
        const float reach = radius + placed.radius;
        return reach * reach > Math::Dot(d, d);
    }
    case VolumeForm::Cylinder: {
        const float dx = centre.x - placed.centre.x;
        const float dy = centre.y - placed.centre.y;
        // The sphere is tested as if it were a cylinder of its own radius, so near the rim it can
        // pass without contact. With radius 2 against radius 3 and half height 3, a centre 5 out
        // and 5 up passes, though the rim is about 2.83 away.
        if (std::sqrt(dx * dx + dy * dy) > radius + placed.radius)
            return false;
        return centre.z >= placed.centre.z - placed.halfHeight - radius &&
               centre.z <= placed.centre.z + placed.halfHeight + radius;
    }
    case VolumeForm::Box:
        break;
    }
    return SphereTouchesBox(centre, radius, placed.box.min, placed.box.max);
}

} // namespace Engine::Collision
