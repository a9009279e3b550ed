/*
 * Reduces the sphere and cylinder tests to a quadratic along the segment or ray and checks its
 * roots against the allowed range. Range checks such as !(t >= 0) are negated as a whole, because
 * rewriting them as t < 0 would let NaN through.
 */
#include "collision/primitives/Primitives.h"

#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Dot;

constexpr float SegmentLimit = 1e-4f;
constexpr float TangentLimit = 1e-4f;
constexpr float ParallelLimit = 1e-5f;

bool InUnitRange(float t) {
    return t >= 0.0f && t <= 1.0f;
}

} // namespace

bool SegmentIntersectsSphere(const Vec3& a, const Vec3& b, const Vec3& centre, float radius) {
    const Vec3 d = b - a;
    const float dd = Dot(d, d);
    if (dd <= SegmentLimit)
        return false;
    const Vec3 s = a - centre;
    const float p = Dot(s, d) / dd;
    // The roots of t^2 + 2pt + (s.s - r^2) / dd = 0 are -p +- sqrt(q). For a = (-2, 0, 0), b = (2,
    // 0, 0) and a unit sphere at the origin, p = -0.5 and q = 0.0625, so the crossings are t =
    // 0.25 and 0.75.
    const float q = p * p - (Dot(s, s) - radius * radius) / dd;
    if (!(q >= TangentLimit))
        return false;
    const float root = std::sqrt(q);
    return InUnitRange(root - p) || InUnitRange(-p - root);
}

int SegmentTouchesSphere(const Vec3& a, const Vec3& b, const Vec3& centre, float radius, Vec3& contact) {
    const Vec3 ab = b - a;
    const float g = Math::Length3(ab);
    // A zero-length segment makes u NaN, which fails the condition below, so it gives 0 even when
    // a lies inside.
    const Vec3 u{ab.x / g, ab.y / g, ab.z / g};
    const Vec3 w = a - centre;
    const float l = -Dot(u, w);
    const float m = Dot(w, w);
    const float rr = radius * radius;
    // m - l * l is the squared distance of the line from the centre. Comparing it with rr first
    // keeps the square root's argument from going negative.
    if (!((l >= 0.0f || m <= rr) && m - l * l <= rr && l - std::sqrt(rr - (m - l * l)) <= g))
        return 0;
    // Tested before m, so a start inside the sphere still gives 3 when the closest approach lies
    // past b.
    if (l > g) {
        contact = b;
        return 3;
    }
    if (m > rr) {
        contact = a + u * l;
        return 1;
    }
    contact = a;
    return 2;
}

bool RayIntersectsCylinder(const Vec3& origin, const Vec3& direction, const Vec3& centre, const Vec3& axis,
                           float radius, float halfHeight, float maxT, float* parameter, Vec3* hitPoint,
                           float* axial) {
    if (hitPoint)
        *hitPoint = Vec3{};
    const Vec3 w = origin - centre;
    const float wa = Dot(w, axis);
    const float da = Dot(direction, axis);
    if (std::fabs(std::fabs(da) - 1.0f) < ParallelLimit)
        return false;
    // k is the squared length of the direction's part across the axis, which turns the side into a
    // circle test. From (-3, 0, 0) along x against a unit cylinder around y, b = -6, the
    // discriminant is 4 and t = 2.
    const float k = 1.0f - da * da;
    const float b = 2.0f * (Dot(direction, w) - da * wa);
    const float discriminant = b * b + 4.0f * k * (wa * wa + radius * radius - Dot(w, w));
    if (!(discriminant >= 0.0f))
        return false;
    const float t = (-b - std::sqrt(discriminant)) / (2.0f * k);
    if (!(t >= 0.0f && t <= maxT))
        return false;
    if (hitPoint)
        *hitPoint = origin + direction * t;
    if (parameter)
        *parameter = t;
    const float along = t * da + wa;
    if (!(std::fabs(along) <= halfHeight))
        return false;
    if (axial)
        *axial = along;
    return true;
}

void ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& aMinusP, Vec3& out) {
    const Vec3 ab = b - a;
    // One division by the length comes from the unit vector and one from here, so g is a fraction
    // of the segment, clamped below to its ends.
    const float g = -Dot(aMinusP, Math::Normalize3(ab)) / Math::Length3(ab);
    if (g < 0.0f)
        out = a;
    else if (g > 1.0f)
        out = b;
    else
        out = a + ab * g;
}

} // namespace Engine::Collision
