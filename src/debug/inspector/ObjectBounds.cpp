/*
 * Turns an object's stored bounds into eight world-space corners, and measures how far a point
 * lies from them. Collision::FormOf decides whether the six values are read as a sphere, a
 * cylinder or a box. Corner numbers are bit patterns, 1 for x, 2 for y and 4 for z, and the centre
 * and distance functions rely on that order. Corners are fit for use only after
 * ObjectBoundsCorners has returned true.
 */
#include "debug/inspector/ObjectBounds.h"

#include "collision/queries/ObjectQueries.h"
#include "collision/shapes/ObjectVolume.h"
#include "debug/inspector/ObjectBits.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Debug {
namespace {

using Math::Vec3;

constexpr float SmallestVolume = 0.001f;
// Compared with a squared length, so an edge of about 0.001 or shorter counts as degenerate.
constexpr float DegenerateAxisSquared = 1e-6f;

Vec3 PositionOf(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The box's corners from its minimum and maximum.
void AxisCorners(const Vec3& low, const Vec3& high, BoxCorners& out) {
    // Each bit of the index picks the high or low side: corner 5, binary 101, has high x, low y
    // and high z.
    for (int i = 0; i < 8; ++i)
        out[i] = {(i & 1) ? high.x : low.x, (i & 2) ? high.y : low.y, (i & 4) ? high.z : low.z};
}

// The six values as a box with each axis sorted and, when thinner than the limit, widened.
void SortedBox(const float (&box)[6], Vec3& low, Vec3& high) {
    float lo[3];
    float hi[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The stored ends may be in either order, so each axis is sorted before its thickness is
        // measured.
        lo[axis] = std::min(box[axis], box[axis + 3]);
        hi[axis] = std::max(box[axis], box[axis + 3]);
        // Both ends move outwards, so a flat axis grows by twice BoxWidening and the box keeps
        // some depth.
        if (hi[axis] - lo[axis] < ThinBoxAxis) {
            lo[axis] -= BoxWidening;
            hi[axis] += BoxWidening;
        }
    }
    low = {lo[0], lo[1], lo[2]};
    high = {hi[0], hi[1], hi[2]};
}

bool AllFinite(const float (&box)[6]) {
    return std::all_of(std::begin(box), std::end(box), [](float v) { return std::isfinite(v); });
}

} // namespace

// Returns false when the position, a stored value in use or a resulting corner is not finite; the
// contents of out must then not be used.
bool ObjectBoundsCorners(const vur::ziz::GameObject& object, BoxCorners& out) {
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = PositionOf(object);
    const Collision::VolumeForm form = Collision::FormOf(v);
    // Sorting and widening would hide a NaN of the stored values: they are checked first.
    const bool extended =
        form == Collision::VolumeForm::Box && (object.flagWord & ObjectBits::ExtendedBounds);
    // Counts the values the form uses: centre and radius, then a half-height for the cylinder, or
    // all six for a box. The unused ones are left unchecked because they do not affect the result.
    const int stored = form == Collision::VolumeForm::Sphere     ? 4
                       : form == Collision::VolumeForm::Cylinder ? 5
                                                                 : 6;
    const float* values = extended ? object.bounds.view : v;
    if (!Finite(position) || !std::all_of(values, values + stored, [](float x) { return std::isfinite(x); }))
        return false;
    if (form != Collision::VolumeForm::Box) {
        const Vec3 centre{position.x + v[0], position.y + v[1], position.z + v[2]};
        const float radius = v[3];
        const float height = form == Collision::VolumeForm::Sphere ? radius : v[4];
        // Gives the upright box around the shape. A cylinder centred on the origin with radius 2
        // and half-height 5 runs from (-2, -2, -5) to (2, 2, 5).
        AxisCorners({centre.x - radius, centre.y - radius, centre.z - height},
                    {centre.x + radius, centre.y + radius, centre.z + height}, out);
    } else if (extended) {
        Vec3 low;
        Vec3 high;
        SortedBox(object.bounds.view, low, high);
        BoxCorners local;
        AxisCorners(low, high, local);
        // The corners go through the object's whole transform, so this box can be turned, unlike
        // the plain one below, which is only moved by the position. Their numbering is kept.
        for (int i = 0; i < 8; ++i)
            Math::Transform::TransformPoint(out[i], object.worldTransform.matrix, object.worldTransform.flags,
                                            local[i]);
    } else {
        Vec3 low;
        Vec3 high;
        SortedBox(v, low, high);
        AxisCorners(position + low, position + high, out);
    }
    // Finite inputs can still overflow when added or transformed, so the result is checked as
    // well.
    return std::all_of(out.begin(), out.end(), Finite);
}

Vec3 BoxCentre(const BoxCorners& corners) {
    // Corners 0 and 7 differ in all three bits, so they are opposite ends of a diagonal, in a
    // turned box too.
    return (corners[0] + corners[7]) * 0.5f;
}

bool UsableVolume(const vur::ziz::GameObject& object) {
    const float(&v)[6] = object.bounds.working;
    switch (Collision::FormOf(v)) {
    case Collision::VolumeForm::Sphere:
        // A NaN radius fails this comparison and so counts as unusable.
        return v[3] > SmallestVolume;
    case Collision::VolumeForm::Cylinder:
        return v[3] > SmallestVolume && v[4] > SmallestVolume;
    case Collision::VolumeForm::Box:
        break;
    }
    const float(&box)[6] = (object.flagWord & ObjectBits::ExtendedBounds) ? object.bounds.view : v;
    if (!AllFinite(box))
        return false;
    int longAxes = 0;
    for (int axis = 0; axis < 3; ++axis)
        longAxes += std::fabs(box[axis + 3] - box[axis]) > SmallestVolume ? 1 : 0;
    // Two long axes are enough: a 4 by 3 by 0 panel is usable, while a 4 by 0 by 0 line is not.
    return longAxes >= 2;
}

// Measures along the three edges that leave corner 0 and combines the overshoots, which assumes
// that the edges are at right angles. A point inside gives 0.
float PointToBoxDistance(const BoxCorners& corners, const Vec3& point) {
    const Vec3 offset = point - corners[0];
    float sum = 0.0f;
    for (int corner : {1, 2, 4}) {
        const Vec3 axis = corners[corner] - corners[0];
        const float squared = Math::Dot(axis, axis);
        // Written as a negated comparison so that a NaN length also returns infinity.
        if (!(squared > DegenerateAxisSquared))
            return std::numeric_limits<float>::infinity();
        const float length = std::sqrt(squared);
        const float along = Math::Dot(offset, axis) / length;
        // For an edge of length 10, a position of 13 along it is 3 outside, -4 is 4 outside and 6
        // is inside. Overshoots of 3, 4 and 0 on the three edges give a distance of 5.
        const float outside = along < 0.0f ? -along : (along > length ? along - length : 0.0f);
        sum += outside * outside;
    }
    return std::sqrt(sum);
}

// Spheres and cylinders are measured from their stored shape, since their corners would give the
// distance to the surrounding box. Only a box uses the corners, which must come from a successful
// ObjectBoundsCorners call.
float TriggerDistance(const vur::ziz::GameObject& object, const BoxCorners& corners, const Vec3& camera,
                      bool& inside) {
    inside = Collision::ContainsPoint(object, camera);
    if (inside)
        return 0.0f;
    const float(&v)[6] = object.bounds.working;
    const Vec3 position = PositionOf(object);
    const Vec3 centre{position.x + v[0], position.y + v[1], position.z + v[2]};
    switch (Collision::FormOf(v)) {
    case Collision::VolumeForm::Sphere:
        return std::max(Math::Length3(camera - centre) - v[3], 0.0f);
    case Collision::VolumeForm::Cylinder: {
        // Splits the distance into a part across and a part along z. With radius 2 and half-height
        // 5, a camera 5 across and 9 up is 3 and 4 outside, giving 5.
        const float horizontal = std::hypot(camera.x - centre.x, camera.y - centre.y);
        const float across = std::max(horizontal - v[3], 0.0f);
        const float up = std::max(std::fabs(camera.z - centre.z) - v[4], 0.0f);
        return std::hypot(across, up);
    }
    case Collision::VolumeForm::Box:
        break;
    }
    return PointToBoxDistance(corners, camera);
}

} // namespace Engine::Debug
