/*
 * Tests spheres, rays and segments against axis-aligned boxes, one axis at a time through
 * Component. SegmentHitsBox discards segments that miss the box's range on some axis and leaves
 * the rest to RayIntersectsBox. The two sphere tests differ in strictness: one compares each axis
 * alone, the other measures the true distance to the closest point.
 */
#include "collision/primitives/Primitives.h"

namespace Engine::Collision {

// A quick test that may accept a sphere near a corner. For a box from 0 to 1, centre (1.8, 1.8,
// 0.5) and radius 1, both gaps are 0.8 and it passes, though the corner edge is about 1.13 away.
bool SphereOverlapsBoxAxes(const Vec3& centre, float radius, const Vec3& min, const Vec3& max) {
    for (int axis = 0; axis < 3; ++axis) {
        const double c = Component(centre, axis);
        const double low = Component(min, axis);
        const double high = Component(max, axis);
        double gap = 0.0;
        if (c > high)
            gap = c - high;
        else if (c < low)
            gap = low - c;
        else
            continue;
        if (gap > radius)
            return false;
    }
    return true;
}

// Returns 0 for a miss, else 1 plus the axis of the face entered. The hit point may be partly
// written on a miss.
int RayIntersectsBox(const Vec3& origin, const Vec3& direction, const Box& box, Vec3* hitPoint, float maxT,
                     float* parameter) {
    Vec3 scratch;
    Vec3& hit = hitPoint ? *hitPoint : scratch;
    Vec3 candidate;
    bool inside[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float o = Component(origin, axis);
        inside[axis] = false;
        if (o < Component(box.min, axis))
            Component(candidate, axis) = Component(box.min, axis);
        else if (o > Component(box.max, axis))
            Component(candidate, axis) = Component(box.max, axis);
        else
            inside[axis] = true;
    }
    // An origin inside also returns 1, like an x face; only the parameter of -1 tells them apart.
    if (inside[0] && inside[1] && inside[2]) {
        hit = origin;
        if (parameter)
            *parameter = -1.0f;
        return 1;
    }

    float t = -1.0f;
    int chosen = 0;
    if (!inside[0] && direction.x != 0.0f)
        t = (candidate.x - origin.x) / direction.x;
    for (int axis = 1; axis < 3; ++axis) {
        const float d = Component(direction, axis);
        if (inside[axis] || d == 0.0f)
            continue;
        const float ta = (Component(candidate, axis) - Component(origin, axis)) / d;
        // The ray is inside only after passing the last of its entry planes, so the largest t
        // wins. For the box 0 to 1, origin (-1, -1, 0.5) and direction (1, 0.8, 0), t is 1 for x
        // and 1.25 for y; x is then 0.25 and the result is 2.
        if (ta > t) {
            t = ta;
            chosen = axis;
        }
    }
    if (!(t >= 0.0f && t <= maxT))
        return 0;
    if (parameter)
        *parameter = t;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == chosen) {
            // Copying the plane's coordinate avoids rounding, so the hit lies exactly on the face.
            Component(hit, axis) = Component(candidate, axis);
            continue;
        }
        const float value = Component(origin, axis) + t * Component(direction, axis);
        Component(hit, axis) = value;
        if (!(value >= Component(box.min, axis) && value <= Component(box.max, axis)))
            return 0;
    }
    return 1 + chosen;
}

int SegmentHitsBox(const Vec3& origin, const Vec3& direction, float length, const Box& box) {
    for (int axis = 0; axis < 3; ++axis) {
        const float o = Component(origin, axis);
        const float d = Component(direction, axis);
        const float end = o + length * d;
        // The direction's sign tells which end is lower, so two comparisons per axis suffice. An
        // axis without motion falls in the first branch.
        if (d <= 0.0f) {
            if (o < Component(box.min, axis) || end > Component(box.max, axis))
                return 0;
        } else if (o > Component(box.max, axis) || end < Component(box.min, axis)) {
            return 0;
        }
    }
    return RayIntersectsBox(origin, direction, box, nullptr, length, nullptr);
}

bool ClosestPointOnBox(const Vec3& centre, float radius, const Vec3& min, const Vec3& max, Vec3* closest) {
    Vec3 clamped;
    for (int axis = 0; axis < 3; ++axis) {
        float c = Component(centre, axis);
        if (c < Component(min, axis))
            c = Component(min, axis);
        if (c > Component(max, axis))
            c = Component(max, axis);
        Component(clamped, axis) = c;
    }
    if (closest)
        *closest = clamped;
    const Vec3 d = centre - clamped;
    // Strict, so touching at exactly the radius is no overlap and a zero radius never succeeds.
    // The closest point is written either way.
    return radius * radius > Math::Dot(d, d);
}

} // namespace Engine::Collision
