/*
 * Moves rectangles, boxes and rays between world and object frames, and tests a segment against a
 * rectangle. The two conversions into a local frame invert the transform first, then carry
 * positions with TransformPoint and directions with RotateScaleVector, which leaves translation
 * out.
 */
#include "collision/primitives/Primitives.h"

#include "world/objects/GameObject.h"

namespace Engine::Collision {

namespace Transform = Math::Transform;

// d is the whole displacement, so t from 0 to 1 spans the segment. The normal's length cancels in
// the division and need not be 1.
bool SegmentIntersectsRectangle(const Vec3& p, const Vec3& d, const Rectangle& r) {
    const float denominator = Math::Dot(d, r.normal);
    if (denominator == 0.0f)
        return false;
    const float t = Math::Dot(r.origin - p, r.normal) / denominator;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    const Vec3 q = p + d * t - r.origin;
    const float a = Math::Dot(q, r.u);
    // u and v are perpendicular edges from the origin corner. With u = (4, 0, 0) the limit is 16:
    // an offset of 3 gives 12 and is inside, while 4 gives 16 and is outside. The far edge is
    // excluded, so rectangles laid side by side do not both claim it.
    if (!(a >= 0.0f && a < Math::Dot(r.u, r.u)))
        return false;
    const float b = Math::Dot(q, r.v);
    return b >= 0.0f && b < Math::Dot(r.v, r.v);
}

Rectangle RectangleToLocal(const Rectangle& rectangle, const Transform::Value& transform,
                           const Transform::Flags& flags) {
    Transform::Value inverse{};
    Transform::Flags inverseFlags;
    Transform::Invert(transform, flags, inverse, inverseFlags);
    Rectangle local;
    Transform::TransformPoint(local.origin, inverse, inverseFlags, rectangle.origin);
    Transform::RotateScaleVector(local.normal, inverse, inverseFlags, rectangle.normal);
    Transform::RotateScaleVector(local.u, inverse, inverseFlags, rectangle.u);
    Transform::RotateScaleVector(local.v, inverse, inverseFlags, rectangle.v);
    return local;
}

OrientedBox& MakeOrientedBox(OrientedBox& out, const Transform::Value& transform,
                             const Transform::Flags& flags, const Vec3& min, const Vec3& max) {
    out = OrientedBox{};
    const Vec3 middle{(min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f};
    Transform::TransformPoint(out.centre, transform, flags, middle);
    for (int row = 0; row < 3; ++row) {
        out.axes[row] = transform.Axis(row);
        float half = (Component(max, row) - Component(min, row)) / 2.0f;
        // Scale is kept apart in the fourth column and read only when flagged. An extent from -1
        // to 3 has half size 2, which a scale of 2 makes 4.
        if (flags.hasScale)
            half *= transform.m[row][3];
        Component(out.halfExtents, row) = half;
    }
    return out;
}

void RayToObjectLocal(const vur::ziz::GameObject& object, const Vec3& origin, const Vec3& direction,
                      Vec3& localOrigin, Vec3& localDirection) {
    const World::TransformValue& world = object.worldTransform;
    Transform::Value inverse{};
    Transform::Flags inverseFlags;
    Transform::Invert(world.matrix, world.flags, inverse, inverseFlags);
    Transform::TransformPoint(localOrigin, inverse, inverseFlags, origin);
    Vec3 turned;
    Transform::RotateScaleVector(turned, inverse, inverseFlags, direction);
    // Normalizing removes the scale, so distances along the local ray are in the object's units:
    // under a uniform scale of 2, 10 world units become 5.
    localDirection = Math::Normalize3(turned);
}

} // namespace Engine::Collision
