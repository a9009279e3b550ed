/*
 * Tests triangles against rays, points, boxes and spheres, working from edge vectors taken at the
 * first vertex. The box test looks for a separating axis and stops at the first one found, while
 * the sphere test minimises a squared distance over the triangle's two edge parameters.
 * ClosestPointOnTriangle relies on PointInTriangle for the face case and on ClosestPointOnSegment
 * for the edge case.
 */
#include "collision/primitives/Primitives.h"

#include <algorithm>
#include <cmath>

namespace Engine::Collision {
namespace {

using Math::Cross;
using Math::Dot;

constexpr float DeterminantLimit = 1e-5f;
constexpr float AxisLimit = 1e-5f;
constexpr float DominantAxis = 0.57735026f; // 1 / sqrt(3)

// Separation along one axis, given the first vertex's projection a, the other vertices' offsets from it
// and the box's projected half width.
bool Separates(float a, float radius, float b) {
    // An edge parallel to a box axis gives a cross product of almost zero length; its projections
    // are mostly rounding and must not decide a separation.
    if (std::fabs(a) < AxisLimit)
        return false;
    return (a > radius && std::min(a, a + b) > radius) || (a < -radius && std::max(a, a + b) < -radius);
}

// The triangle must lie wholly on one side of the box's interval. With a = 3 and radius = 1,
// offsets of -1.5 and 0 leave a minimum of 1.5 and separate; an offset of -5 reaches -2, so the
// triangle spans the box.
bool Separates(float a, float radius, float b, float c) {
    if (std::fabs(a) < AxisLimit)
        return false;
    return (a > radius && std::min({a, a + b, a + c}) > radius) ||
           (a < -radius && std::max({a, a + b, a + c}) < -radius);
}

} // namespace

bool RayIntersectsTriangle(const Vec3& origin, const Vec3& direction, const Vec3& v0, const Vec3& v1,
                           const Vec3& v2, float* parameter, Vec3* hitPoint, bool noParameter) {
    const Vec3 e1 = v1 - v0;
    const Vec3 e2 = v2 - v0;
    const Vec3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < DeterminantLimit)
        return false;
    const Vec3 s = origin - v0;
    // u and v are the weights of v1 and v2, and v0 gets the rest. Dividing by the signed det makes
    // the range checks hold for either facing.
    const float u = Dot(s, p) / det;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    const Vec3 q = Cross(s, e1);
    const float v = Dot(direction, q) / det;
    if (!(v >= 0.0f && u + v <= 1.0f))
        return false;
    if (hitPoint)
        *hitPoint = v0 * (1.0f - u - v) + v1 * u + v2 * v;
    // The sign of t is not looked at on this path, so a triangle behind the origin counts as a hit
    // too.
    if (noParameter)
        return true;
    const float t = Dot(e2, q) / det;
    if (parameter)
        *parameter = t;
    return t >= 0.0f;
}

bool PointInTriangle(const Vec3& p, const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& normal,
                     std::uint8_t* failingEdge) {
    // For a unit normal, if neither |x| nor |y| exceeds 1 / sqrt(3), then z^2 is at least 1/3, so
    // the chosen component is never close to zero.
    int axis = 2;
    if (std::fabs(normal.x) > DominantAxis)
        axis = 0;
    else if (std::fabs(normal.y) > DominantAxis)
        axis = 1;
    const Vec3 a = v0 - p;
    const Vec3 b = v1 - p;
    const Vec3 c = v2 - p;
    // Only the component along the chosen axis is read, so the height of p along that axis has no
    // effect. The vertices must wind counter-clockwise about the normal. For (0, 0, 0), (1, 0, 0),
    // (0, 1, 0) with normal +z and p = (1, 1, 0), the z components are 1, -1 and 1, so edge 1
    // fails.
    const Vec3 crosses[3] = {Cross(a, b), Cross(b, c), Cross(c, a)};
    const bool negative = std::signbit(Component(normal, axis));
    for (std::uint8_t edge = 0; edge < 3; ++edge) {
        if (std::signbit(Component(crosses[edge], axis)) != negative) {
            if (failingEdge)
                *failingEdge = edge;
            return false;
        }
    }
    return true;
}

bool BoxIntersectsTriangle(const Vec3& min, const Vec3& max, const Vec3& v0, const Vec3& v1, const Vec3& v2) {
    const Vec3 c = (min + max) * 0.5f;
    // Everything below is relative to the box centre, so the box projects to a symmetric interval
    // and one half width per axis is enough.
    const Vec3 h = max - c;
    const Vec3 p0 = v0 - c;
    const Vec3 e1 = v1 - v0;
    const Vec3 e2 = v2 - v0;
    const Vec3 e3 = e2 - e1;
    const Vec3 n = Cross(e1, e2);

    // The vertices share one projection on the normal, so p0 alone stands for the whole triangle.
    if (std::fabs(Dot(n, p0)) > std::fabs(n.x) * h.x + std::fabs(n.y) * h.y + std::fabs(n.z) * h.z)
        return false;

    for (int axis = 0; axis < 3; ++axis)
        if (Separates(Component(p0, axis), Component(h, axis), Component(e1, axis), Component(e2, axis)))
            return false;

    const Vec3* edges[3] = {&e1, &e2, &e3};
    // Axis a cross e has components u = a+2 and v = a+1 (mod 3): x cross e = (0, -e.z, e.y) and so on.
    // The third vertex lies n[a] (e1), then -n[a] (e2, e3) beyond the first.
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 2) % 3;
        const int v = (axis + 1) % 3;
        const float nAxis = Component(n, axis);
        for (int k = 0; k < 3; ++k) {
            const Vec3& e = *edges[k];
            // Both ends of edge e project to the same value on an axis perpendicular to e, which
            // leaves two distinct projections: a and the one offset by the last argument of
            // Separates.
            const float a = Component(p0, u) * Component(e, v) - Component(p0, v) * Component(e, u);
            const float radius =
                Component(h, v) * std::fabs(Component(e, u)) + Component(h, u) * std::fabs(Component(e, v));
            if (Separates(a, radius, k == 0 ? nAxis : -nAxis))
                return false;
        }
    }
    return true;
}

bool SphereIntersectsTriangle(const Vec3& centre, float radius, const Vec3& v0, const Vec3& v1,
                              const Vec3& v2) {
    const float rr = radius * radius;
    // The vertices come first because they are cheap and because they are the only way a triangle
    // with a zero determinant can still hit.
    for (const Vec3* v : {&v2, &v1, &v0}) {
        const Vec3 d = *v - centre;
        if (Dot(d, d) <= rr)
            return true;
    }

    const Vec3 e0 = v1 - v0;
    const Vec3 e1 = v2 - v0;
    const Vec3 diff = v0 - centre;
    const float a = Dot(e0, e0);
    const float b = Dot(e0, e1);
    const float c = Dot(e1, e1);
    const float d = Dot(e0, diff);
    const float e = Dot(e1, diff);
    const float f = Dot(diff, diff);
    const float det = a * c - b * b;
    if (det == 0.0f)
        return false;
    // With a point of the triangle written as v0 + s * e0 + t * e1, these are the s and t of the
    // centre's projection on the plane. For v0 = (0, 0, 0), v1 = (2, 0, 0), v2 = (0, 2, 0) and
    // centre (0.5, 0.5, 1), a = c = 4, b = 0, d = e = -1 and det = 16, so s = t = 0.25.
    float s = (b * e - c * d) / det;
    float t = (b * d - a * e) / det;

    // The nearest edge parameter from a numerator and its edge's squared length, clamped to [0, 1].
    const auto clampedRatio = [](float numerator, float denominator) {
        // Callers pass only positive numerators, so no lower clamp is needed.
        return numerator >= denominator ? 1.0f : numerator / denominator;
    };
    // The signs of s, t and 1 - s - t tell which edges the projection lies beyond. Each branch
    // moves s and t to the nearest point of the triangle, so the distance formula at the end
    // serves all regions.
    if (s + t <= 1.0f) {
        if (s < 0.0f) {
            if (t < 0.0f) { // region 4
                // Beyond both edges at v0: a negative d means the distance falls from v0 towards
                // v1, so the nearest point is on that edge; otherwise it is on v0-v2 or at v0.
                if (d < 0.0f) {
                    t = 0.0f;
                    s = -d >= a ? 1.0f : -d / a;
                } else {
                    s = 0.0f;
                    t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
                }
            } else { // region 3
                s = 0.0f;
                t = e >= 0.0f ? 0.0f : (-e >= c ? 1.0f : -e / c);
            }
        } else if (t < 0.0f) { // region 5
            t = 0.0f;
            s = d >= 0.0f ? 0.0f : (-d >= a ? 1.0f : -d / a);
        }
        // otherwise region 0: the interior point
    } else if (s < 0.0f) { // region 2
        const float tmp0 = b + d;
        const float tmp1 = c + e;
        // The difference is the downhill slope at v2 along the edge towards v1. If it is positive
        // the nearest point lies on v1-v2, where s + t = 1; otherwise it lies on v0-v2.
        if (tmp1 > tmp0) {
            s = clampedRatio(tmp1 - tmp0, a - 2.0f * b + c);
            t = 1.0f - s;
        } else {
            s = 0.0f;
            t = tmp1 <= 0.0f ? 1.0f : (e >= 0.0f ? 0.0f : -e / c);
        }
    } else if (t < 0.0f) { // region 6
        const float tmp0 = b + e;
        const float tmp1 = a + d;
        if (tmp1 > tmp0) {
            t = clampedRatio(tmp1 - tmp0, a - 2.0f * b + c);
            s = 1.0f - t;
        } else {
            t = 0.0f;
            s = tmp1 <= 0.0f ? 1.0f : (d >= 0.0f ? 0.0f : -d / a);
        }
    } else { // region 1
        const float numerator = c + e - b - d;
        if (numerator <= 0.0f) {
            s = 0.0f;
        } else {
            s = clampedRatio(numerator, a - 2.0f * b + c);
        }
        t = 1.0f - s;
    }
    // The squared distance from the centre to v0 + s * e0 + t * e1, expanded. The example above
    // gives 0.25 * -1 + 0.25 * -1 + 1.5 = 1.
    const float squared = s * (a * s + b * t + 2.0f * d) + t * (b * s + c * t + 2.0f * e) + f;
    return squared < rr;
}

void ClosestPointOnTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& normal, const Vec3& p,
                            Vec3& out, std::uint32_t& feature) {
    if (PointInTriangle(p, v0, v1, v2, normal, nullptr)) {
        // p is copied, not projected, so a point off the plane stays off it.
        out = p;
        feature = TriangleFeature::Face;
        return;
    }
    const Vec3 a = v0 - p;
    const Vec3 b = v1 - p;
    const Vec3 c = v2 - p;
    const float d0 = Dot(a, a);
    const float d1 = Dot(b, b);
    const float d2 = Dot(c, c);
    if (d0 >= d1 && d0 >= d2) {
        // The third argument has to be the offset of the segment's first vertex from p, hence b
        // here and a in the other two cases.
        ClosestPointOnSegment(v1, v2, b, out);
        feature = TriangleFeature::Edge12;
    } else if (d1 >= d2) {
        ClosestPointOnSegment(v0, v2, a, out);
        feature = TriangleFeature::Edge20;
    } else {
        ClosestPointOnSegment(v0, v1, a, out);
        feature = TriangleFeature::Edge01;
    }
}

} // namespace Engine::Collision
