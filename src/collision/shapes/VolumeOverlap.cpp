/*
 * Decides whether two objects overlap, using tests for each pairing of box, sphere and cylinder.
 * TestObjectOverlap handles a pair in two stages: a coarse answer comes from the broadphase's pair
 * bits or from VolumeFormsOverlap, which places both volumes in the world and picks the test for
 * their forms. Only a pair that passes, and in which at least one object has the ExtraBounds flag,
 * goes on to the oriented box test. Cylinders stand upright along z, so their tests treat
 * horizontal distance and height separately.
 */
#include "collision/shapes/Overlap.h"

#include "collision/shapes/VolumePlacement.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;

constexpr std::uint16_t NoSlot = 0xFFFF;
constexpr float ProjectedRadiusLimit = 0.0001f;

float HorizontalDistance(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The comparisons include equality: a box ending at x = 2 touches one that starts at x = 2.
bool BoxesTouch(const Box& a, const Box& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
           a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The vertical gap is counted from the cylinder's ends: centres 5 apart with a half height of 3
// leave 2, which a sphere of radius 2 still meets. Height and horizontal distance are judged
// independently, which treats the sphere as an upright cylinder as high as it is wide.
bool SphereMeetsCylinder(const PlacedVolume& sphere, const PlacedVolume& cylinder) {
    if (HorizontalDistance(sphere.centre, cylinder.centre) > sphere.radius + cylinder.radius)
        return false;
    const float vertical =
        std::max(std::fabs(sphere.centre.z - cylinder.centre.z) - cylinder.halfHeight, 0.0f);
    return vertical <= sphere.radius;
}

// The pair bits are looked up by headerId, so an object needs a real slot as well as the flag
// before the broadphase may be asked.
bool RegisteredInBroadphase(const GameObject& object) {
    return (object.stateWord & StateFlags::InBroadphase) && object.headerId != NoSlot;
}

// An object's box for the oriented test: its local box placed by its world transform (the local box is
// already scaled), or its volume read as a box at its position.
OrientedBox OrientedFormOf(const GameObject& object) {
    OrientedBox box;
    const World::TransformValue& world = object.worldTransform;
    if (object.flagWord & vur::ziz::ObjectFlags::ExtraBounds) {
        // The flag is cleared in a copy, so the object's own transform keeps it; left set, the
        // scale would be applied to the box twice.
        Math::Transform::Flags unscaled = world.flags;
        unscaled.hasScale = 0;
        const float(&local)[6] = object.bounds.view;
        return MakeOrientedBox(box, world.matrix, unscaled, {local[0], local[1], local[2]},
                               {local[3], local[4], local[5]});
    }
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = PositionOf(object);
    box.centre = {position.x + (v[0] + v[3]) / 2.0f, position.y + (v[1] + v[4]) / 2.0f,
                  position.z + (v[2] + v[5]) / 2.0f};
    box.halfExtents = {(v[3] - v[0]) / 2.0f, (v[4] - v[1]) / 2.0f, (v[5] - v[2]) / 2.0f};
    return box;
}

} // namespace

// Separating axis test: two boxes are apart exactly when some axis shows a gap between their
// projections, and the three face axes of each plus the nine cross products of their edges
// suffice. With half extents of 1 along x and centres 3 apart, 3 > 1 + 1 separates them; at 2
// apart they touch and count as overlapping. Edge axes need no normalising, since both sides of
// the comparison grow with the axis length.
bool OrientedBoxesOverlap(const OrientedBox& a, const OrientedBox& b) {
    const Vec3 d = b.centre - a.centre;
    const auto projected = [](const OrientedBox& box, const Vec3& axis) {
        return Component(box.halfExtents, 0) * std::fabs(Math::Dot(box.axes[0], axis)) +
               Component(box.halfExtents, 1) * std::fabs(Math::Dot(box.axes[1], axis)) +
               Component(box.halfExtents, 2) * std::fabs(Math::Dot(box.axes[2], axis));
    };
    const auto separates = [&](const Vec3& axis, bool edgeAxis) {
        const float ra = projected(a, axis);
        const float rb = projected(b, axis);
        // Nearly parallel edges give a cross product close to zero, where rounding would decide
        // the comparison; such an axis is skipped, and the face axes cover that case.
        if (edgeAxis && (ra <= ProjectedRadiusLimit || rb <= ProjectedRadiusLimit))
            return false;
        return std::fabs(Math::Dot(d, axis)) > ra + rb;
    };
    for (const Vec3& axis : a.axes)
        if (separates(axis, false))
            return false;
    for (const Vec3& axis : b.axes)
        if (separates(axis, false))
            return false;
    for (const Vec3& axisA : a.axes)
        for (const Vec3& axisB : b.axes)
            if (separates(Math::Cross(axisA, axisB), true))
                return false;
    return true;
}

bool BoxOverlapsOrientedBox(const Box& box, const Math::Transform::Value& frame,
                            const Math::Transform::Flags& flags, const OrientedBox& other) {
    OrientedBox oriented;
    const Vec3 middle{(box.min.x + box.max.x) / 2.0f, (box.min.y + box.max.y) / 2.0f,
                      (box.min.z + box.max.z) / 2.0f};
    Math::Transform::TransformPoint(oriented.centre, frame, flags, middle);
    oriented.halfExtents = {(box.max.x - box.min.x) / 2.0f, (box.max.y - box.min.y) / 2.0f,
                            (box.max.z - box.min.z) / 2.0f};
    return OrientedBoxesOverlap(oriented, other);
}

bool SphereTouchesBox(const Vec3& centre, float radius, const Vec3& min, const Vec3& max) {
    return ClosestPointOnBox(centre, radius, min, max, nullptr);
}

bool BoxOverlapsCylinder(const Vec3& centre, float radius, float halfHeight, const Vec3& min,
                         const Vec3& max) {
    // Only x and y are compared here: a centre at x = 5 lies 2 outside a box spanning 0 to 3, so a
    // radius below 2 ends the test.
    for (int axis = 0; axis < 2; ++axis) {
        const float c = Component(centre, axis);
        const float low = Component(min, axis);
        const float high = Component(max, axis);
        const float outside = c < low ? low - c : (c > high ? c - high : 0.0f);
        if (outside > radius)
            return false;
    }
    if (std::fabs((min.z + max.z) / 2.0f - centre.z) > halfHeight)
        return false;
    const float nearX = std::fabs(centre.x - min.x) <= std::fabs(centre.x - max.x) ? min.x : max.x;
    const float nearY = std::fabs(centre.y - min.y) <= std::fabs(centre.y - max.y) ? min.y : max.y;
    return radius >= HorizontalDistance(centre, {nearX, nearY, 0.0f});
}

// The tolerance widens the radius and both ends alike: radius 1 with tolerance 0.1 accepts points
// up to 1.1 from the axis. Inside the height range, below and above are both negative or zero.
bool PointInCylinder(const Vec3& centre, float radius, float halfHeight, const Vec3& point, float tolerance) {
    if (HorizontalDistance(centre, point) > radius + tolerance)
        return false;
    const float below = (centre.z - halfHeight) - point.z;
    const float above = point.z - (centre.z + halfHeight);
    return below <= tolerance && above <= tolerance;
}

bool VolumeFormsOverlap(const GameObject& a, const GameObject& b) {
    const PlacedVolume va = PlaceVolume(a);
    const PlacedVolume vb = PlaceVolume(b);
    using F = VolumeForm;
    if (va.form == F::Box && vb.form == F::Box)
        return BoxesTouch(va.box, vb.box);
    if (va.form == F::Sphere && vb.form == F::Box)
        return SphereOverlapsBoxAxes(va.centre, va.radius, vb.box.min, vb.box.max);
    if (va.form == F::Box && vb.form == F::Sphere)
        return SphereOverlapsBoxAxes(vb.centre, vb.radius, va.box.min, va.box.max);
    if (va.form == F::Sphere && vb.form == F::Sphere) {
        const Vec3 d = vb.centre - va.centre;
        const float reach = va.radius + vb.radius;
        // Comparing squares saves the root. Spheres that just touch do not overlap: radii 1 and 2
        // with centres 3 apart give 9 > 9, which is false.
        return reach * reach > Math::Dot(d, d);
    }
    if (va.form == F::Cylinder && vb.form == F::Box)
        return BoxOverlapsCylinder(va.centre, va.radius, va.halfHeight, vb.box.min, vb.box.max);
    if (va.form == F::Box && vb.form == F::Cylinder)
        return BoxOverlapsCylinder(vb.centre, vb.radius, vb.halfHeight, va.box.min, va.box.max);
    if (va.form == F::Sphere && vb.form == F::Cylinder)
        return SphereMeetsCylinder(va, vb);
    if (va.form == F::Cylinder && vb.form == F::Sphere)
        return SphereMeetsCylinder(vb, va);
    return HorizontalDistance(va.centre, vb.centre) <= va.radius + vb.radius &&
           std::fabs(va.centre.z - vb.centre.z) <= va.halfHeight + vb.halfHeight;
}

bool TestObjectOverlap(const GameObject& a, const GameObject& b, bool useBroadphase) {
    const bool aEntries = (a.stateWord & StateFlags::ColliderEntries) != 0;
    const bool bEntries = (b.stateWord & StateFlags::ColliderEntries) != 0;
    // The object with collider entries goes first when only one has them; otherwise the order
    // stays a, b.
    const GameObject& first = (bEntries && !aEntries) ? b : a;
    const GameObject& second = &first == &a ? b : a;

    if (useBroadphase && RegisteredInBroadphase(first) && RegisteredInBroadphase(second) &&
        (aEntries || bEntries)) {
        const vur::ziz::WorldContainer* world = World::Session().currentWorld;
        if (!world)
            return false;
        // The pair must be marked on all three axes, since a gap on a single axis already keeps
        // the two apart.
        for (int axis = 0; axis < 3; ++axis)
            if (!world->broadphase.PairBit(axis, first.headerId, second.headerId))
                return false;
    } else if (!VolumeFormsOverlap(first, second)) {
        return false;
    }

    // Without the flag on either object the coarse answer is final. With it on one, both are still
    // turned into oriented boxes, the other one from its volume.
    const std::uint32_t oriented = vur::ziz::ObjectFlags::ExtraBounds;
    if (!(first.flagWord & oriented) && !(second.flagWord & oriented))
        return true;
    return OrientedBoxesOverlap(OrientedFormOf(first), OrientedFormOf(second));
}

} // namespace Engine::Collision
