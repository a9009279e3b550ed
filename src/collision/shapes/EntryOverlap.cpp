/*
 * Tests a shape-set entry, a box or a sphere, against another entry, an object's coarse volume or
 * a single point. Each test first rejects disabled objects, then gets the entry from EntryFor,
 * where null ends the test with false. EntrySphere or EntryOrientedBox next places the entry in
 * the world through its owner's transform. The comparison is then a squared distance for sphere
 * and point cases, or a call to the oriented-box tests for box pairs. Objects are read and not
 * changed; results leave through return values and out parameters.
 */
#include "collision/shapes/Overlap.h"

#include "collision/shapes/ShapeSet.h"
#include "collision/shapes/VolumePlacement.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using vur::ziz::GameObject;
namespace Transform = Math::Transform;

constexpr std::uint32_t SlotCount = 16;

// The entry has the last word: with IgnoreScale set it keeps its own size even on a scaled object.
bool EntryScaled(const Shape& entry, const GameObject& object) {
    return object.worldTransform.flags.hasScale && !(entry.flags & ShapeFlags::IgnoreScale);
}

// The object's flags are passed on unchanged in both calls, so an entry's wish to ignore scale
// takes effect solely through which of the two functions runs.
void PlacePoint(Vec3& out, const GameObject& object, bool scaled, const Vec3& local) {
    const World::TransformValue& world = object.worldTransform;
    if (scaled)
        Transform::TransformPoint(out, world.matrix, world.flags, local);
    else
        Transform::TransformPointUnscaled(out, world.matrix, world.flags, local);
}

float DistanceSquared(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return Math::Dot(d, d);
}

// The squared distance from a point to an oriented box.
float DistanceSquaredToOrientedBox(const Vec3& point, const OrientedBox& box) {
    // Projects the offset on each axis and limits it to the half extent, which gives the nearest
    // point of the box. With the centre at 0, world axes and half extents (1, 2, 3), the point (4,
    // 1, 0) gives (1, 1, 0) and a squared distance of 9. A point inside gives itself, so 0. The
    // axes must have unit length, and the half extents must not be negative, because std::clamp
    // needs its low bound at or below its high one.
    const Vec3 offset = point - box.centre;
    Vec3 closest = box.centre;
    for (int axis = 0; axis < 3; ++axis) {
        const float half = Component(box.halfExtents, axis);
        const float along = std::clamp(Math::Dot(offset, box.axes[axis]), -half, half);
        closest = closest + box.axes[axis] * along;
    }
    return DistanceSquared(point, closest);
}

// Strict comparison: radii 1 and 2 at a squared distance of 9 only touch, and that is no overlap.
bool SphereOverlapsSphere(const Vec3& a, float ra, const Vec3& b, float rb) {
    const float reach = ra + rb;
    return reach * reach > DistanceSquared(a, b);
}

// Placed volumes are already in world positions, so BoxOverlapsOrientedBox gets a frame that moves
// nothing.
const Transform::Value Identity = Transform::Value::Identity();
const Transform::Flags NoFlags{};

// The point an object offers to an entry: its position, or its volume's centre.
Vec3 OfferedPoint(const GameObject& object, bool useVolumeCentre) {
    if (!useVolumeCentre)
        return PositionOf(object);
    const float(&v)[6] = object.bounds.working;
    // A box volume holds two corners relative to the object, so its centre is their midpoint plus
    // the position: z from 0 to 4 gives 2 above the object. The other forms hold a centre and a
    // marker in these floats, so the midpoint would be meaningless for them.
    if (FormOf(v) == VolumeForm::Box)
        return Vec3{(v[0] + v[3]) / 2.0f, (v[1] + v[4]) / 2.0f, (v[2] + v[5]) / 2.0f} + PositionOf(object);
    return TurnedVolumeCentre(object, false);
}

} // namespace

const Shape* EntryFor(const GameObject& object, std::uint32_t index) {
    const std::uint32_t shapeFlags =
        vur::ziz::ObjectFlags::ShapeInstance | vur::ziz::ObjectFlags::ShapeInstanceB;
    const ShapeSet* set = object.shapeSet;
    if (!(object.flagWord & shapeFlags) || !set || !set->resource)
        return nullptr;
    // The range test must come first: shifting a 32-bit mask by 32 or more is undefined. With a
    // mask of binary 101, index 2 passes and index 1 gives null.
    if (index >= SlotCount || !((set->usedSlotMask >> index) & 1u))
        return nullptr;
    const Shape* entry = ShapeSet::EntryAt(set, set->resource->slots[index]);
    return entry && (entry->flags & ShapeFlags::Usable) ? entry : nullptr;
}

// With ignoreScaleFlag true, neither the centre nor the radius is scaled, whatever scaleRadius
// says. The radius takes a single factor, since the result has to stay a sphere: radius 2 with a
// LargestScale of 3 becomes 6.
void EntrySphere(const Shape& entry, const GameObject& object, bool ignoreScaleFlag, bool scaleRadius,
                 Vec3& centre, float& radius) {
    const bool scaled = !ignoreScaleFlag && EntryScaled(entry, object);
    PlacePoint(centre, object, scaled, entry.Centre());
    radius = entry.Radius() * (scaled && scaleRadius ? LargestScale(object) : 1.0f);
}

// For a box these are its two stored corners after the transform, not sorted bounds. A half turn
// about z takes a corner (2, 1, 1) to (-2, -1, 1), below a minimum at the origin, so a caller must
// order each axis itself.
void EntryWorldBounds(const Shape& entry, const GameObject& object, Vec3& min, Vec3& max) {
    if (entry.kind == ShapeKind::Sphere) {
        float radius = 0.0f;
        EntrySphere(entry, object, false, true, min, radius);
        max = {radius, 0.0f, 0.0f};
        return;
    }
    const bool scaled = EntryScaled(entry, object);
    PlacePoint(min, object, scaled, entry.BoxMin());
    PlacePoint(max, object, scaled, entry.BoxMax());
}

OrientedBox EntryOrientedBox(const Shape& entry, const GameObject& object) {
    OrientedBox box;
    const World::TransformValue& world = object.worldTransform;
    const bool scaled = EntryScaled(entry, object);
    const Vec3& max = entry.BoxMax();
    const Vec3& min = entry.BoxMin();
    PlacePoint(box.centre, object, scaled,
               {(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f});
    // Without rotation or scale the matrix rows are not read, and the axes that OrientedBox starts
    // with are used.
    const bool rows = world.flags.hasRotation || world.flags.hasScale;
    for (int axis = 0; axis < 3; ++axis) {
        // The row is copied before the axis is overwritten, so its length before normalizing still
        // reaches the half extent. With min -1, max 3, a row of length 1 and a fourth element of
        // 1.5, the half extent is 2 * 1 * 1.5 = 3.
        const Vec3 row = rows ? world.matrix.Axis(axis) : box.axes[axis];
        box.axes[axis] = Math::Normalize3(row);
        float half = (Component(max, axis) - Component(min, axis)) / 2.0f * Math::Length3(row);
        if (scaled)
            half *= world.matrix.m[axis][3];
        Component(box.halfExtents, axis) = half;
    }
    return box;
}

bool ShapeEntriesOverlap(const GameObject& a, std::uint32_t entryA, const GameObject& b,
                         std::uint32_t entryB) {
    if (!IsEnabled(a) || !IsEnabled(b))
        return false;
    const Shape* ea = EntryFor(a, entryA);
    const Shape* eb = EntryFor(b, entryB);
    if (!ea || !eb)
        return false;
    if (ea->kind == ShapeKind::Box && eb->kind == ShapeKind::Box)
        return OrientedBoxesOverlap(EntryOrientedBox(*ea, a), EntryOrientedBox(*eb, b));
    if (ea->kind == ShapeKind::Sphere && eb->kind == ShapeKind::Sphere) {
        Vec3 ca, cb;
        float ra = 0.0f, rb = 0.0f;
        EntrySphere(*ea, a, false, true, ca, ra);
        EntrySphere(*eb, b, false, true, cb, rb);
        return SphereOverlapsSphere(ca, ra, cb, rb);
    }
    // Mixed pairs are sorted into box and sphere, each with its own owner, so one test serves both
    // argument orders. Other kinds never overlap.
    const bool boxFirst = ea->kind == ShapeKind::Box && eb->kind == ShapeKind::Sphere;
    const bool sphereFirst = ea->kind == ShapeKind::Sphere && eb->kind == ShapeKind::Box;
    if (!boxFirst && !sphereFirst)
        return false;
    const Shape& box = boxFirst ? *ea : *eb;
    const Shape& sphere = boxFirst ? *eb : *ea;
    const GameObject& boxOwner = boxFirst ? a : b;
    const GameObject& sphereOwner = boxFirst ? b : a;
    Vec3 centre;
    float radius = 0.0f;
    EntrySphere(sphere, sphereOwner, false, true, centre, radius);
    // Strict, so a sphere that just touches the box does not overlap it, while two touching boxes
    // do.
    return DistanceSquaredToOrientedBox(centre, EntryOrientedBox(box, boxOwner)) < radius * radius;
}

bool EntryOverlapsVolume(const GameObject& a, std::uint32_t entryIndex, const GameObject& b, bool swap) {
    if (!IsEnabled(a) || !IsEnabled(b))
        return false;
    const GameObject& entryOwner = swap ? b : a;
    const GameObject& volumeOwner = swap ? a : b;
    const Shape* entry = EntryFor(entryOwner, entryIndex);
    if (!entry || (entry->kind != ShapeKind::Box && entry->kind != ShapeKind::Sphere))
        return false;
    const bool sphereEntry = entry->kind == ShapeKind::Sphere;
    Vec3 centre;
    float radius = 0.0f;
    if (sphereEntry)
        EntrySphere(*entry, entryOwner, false, true, centre, radius);

    const PlacedVolume volume = PlaceVolume(volumeOwner);
    switch (volume.form) {
    case VolumeForm::Sphere: {
        if (sphereEntry)
            return SphereOverlapsSphere(centre, radius, volume.centre, volume.radius);
        // Against a sphere volume, a box entry counts as the axis-aligned span between its two
        // transformed corners. They are sorted first because a turn can swap them: corners at x 3
        // and 1 become 1 to 3, and a sphere centre at 5 is clamped to 3.
        Vec3 low, high;
        EntryWorldBounds(*entry, entryOwner, low, high);
        Vec3 clamped;
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = std::min(Component(low, axis), Component(high, axis));
            const float hi = std::max(Component(low, axis), Component(high, axis));
            Component(clamped, axis) = std::clamp(Component(volume.centre, axis), lo, hi);
        }
        return DistanceSquared(volume.centre, clamped) < volume.radius * volume.radius;
    }
    case VolumeForm::Cylinder: {
        if (sphereEntry) {
            const float dx = centre.x - volume.centre.x;
            const float dy = centre.y - volume.centre.y;
            if (std::sqrt(dx * dx + dy * dy) > radius + volume.radius)
                return false;
            // Horizontal and vertical reach are tested separately, and touching counts in both.
            // With the cylinder centred at z 0, half height 2, and a sphere of radius 1 at z 3,
            // above is 1 and still passes.
            const float below = (volume.centre.z - volume.halfHeight) - centre.z;
            const float above = centre.z - (volume.centre.z + volume.halfHeight);
            return below <= radius && above <= radius;
        }
        // A box entry meets the upright box around the cylinder, so the corners outside the round
        // cross-section count too.
        const Vec3 reach{volume.radius, volume.radius, volume.halfHeight};
        return BoxOverlapsOrientedBox({volume.centre - reach, volume.centre + reach}, Identity, NoFlags,
                                      EntryOrientedBox(*entry, entryOwner));
    }
    case VolumeForm::Box:
        break;
    }
    if (sphereEntry)
        return SphereOverlapsBoxAxes(centre, radius, volume.box.min, volume.box.max);
    return BoxOverlapsOrientedBox(volume.box, Identity, NoFlags, EntryOrientedBox(*entry, entryOwner));
}

bool EntryContainsPoint(const GameObject& a, std::uint32_t entryIndex, const GameObject& b, bool swap,
                        bool useVolumeCentre) {
    if (!IsEnabled(a) || !IsEnabled(b))
        return false;
    const GameObject& pointOwner = swap ? a : b;
    const GameObject& entryOwner = swap ? b : a;
    const Shape* entry = EntryFor(entryOwner, entryIndex);
    if (!entry)
        return false;
    const Vec3 point = OfferedPoint(pointOwner, useVolumeCentre);

    if (entry->kind == ShapeKind::Box) {
        const Vec3& max = entry->BoxMax();
        const Vec3& min = entry->BoxMin();
        // A box with a flat axis holds no point, as the strict comparisons below could not pass on
        // that axis.
        if (min.x == max.x || min.y == max.y || min.z == max.z)
            return false;
        const World::TransformValue& world = entryOwner.worldTransform;
        Transform::Flags flags = world.flags;
        if (!(entry->flags & ShapeFlags::IgnoreScale))
            flags.hasScale = 0;
        // The point is brought into the entry's coordinates, where the box lies along the axes and
        // six comparisons are enough. A point on a face is outside.
        Vec3 local;
        Transform::InverseTransformPoint(local, world.matrix, flags, point);
        return local.x > min.x && local.x < max.x && local.y > min.y && local.y < max.y && local.z > min.z &&
               local.z < max.z;
    }
    if (entry->kind == ShapeKind::Sphere && entry->Radius() != 0.0f) {
        Vec3 centre;
        float radius = 0.0f;
        EntrySphere(*entry, entryOwner, false, true, centre, radius);
        return DistanceSquared(point, centre) < radius * radius;
    }
    return false;
}

} // namespace Engine::Collision
