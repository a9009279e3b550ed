// The geometric tests every collision query is built from: rays, segments, boxes, rectangles, spheres,
// cylinders and triangles, in single precision. Their contracts are exact (which comparisons are strict,
// which limits apply, what is written on a miss, which code comes back), because the game's behaviour
// rests on them. None allocates, keeps state or reports errors: degenerate input gives no hit, and NaN
// input fails every range check, so it gives no hit either.
//
// Points are rows: a transform maps p to p.x * row0 * s0 + p.y * row1 * s1 + p.z * row2 * s2 + T, the
// rows used only with the rotation or scale flag and the scales only with the scale flag.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Collision {

using Math::Vec3;

// Axis-aligned box: minimum corner, then maximum corner.
struct Box {
    Vec3 min;
    Vec3 max;
};

// The rectangle origin + a * u + b * v with 0 <= a < |u|^2 and 0 <= b < |v|^2 in the plane of normal.
struct Rectangle {
    Vec3 origin;
    Vec3 normal;
    Vec3 u;
    Vec3 v;
};

// Centre, three axes and the half extents along them (15 floats in this order).
struct OrientedBox {
    Vec3 centre;
    Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 halfExtents;
};

// Feature codes of a point on a triangle: its face, or one of its edges.
namespace TriangleFeature {
inline constexpr std::uint32_t Face = 1;
inline constexpr std::uint32_t Edge01 = 2;
inline constexpr std::uint32_t Edge20 = 4;
inline constexpr std::uint32_t Edge12 = 8;
} // namespace TriangleFeature

inline float Component(const Vec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
inline float& Component(Vec3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The segment from p to p + d crosses the rectangle (0 <= t <= 1; a, b with inclusive lower and strict
// upper bounds). A segment parallel to the plane misses.
bool SegmentIntersectsRectangle(const Vec3& p, const Vec3& d, const Rectangle& rectangle);

// The rectangle in the frame of the transform: its origin mapped as a point, the three vectors as
// directions, by the inverse transform.
Rectangle RectangleToLocal(const Rectangle& rectangle, const Math::Transform::Value& transform,
                           const Math::Transform::Flags& flags);

// Per-axis test: on no axis does the centre lie farther than r outside the box (the gap in double
// precision; a gap equal to r still touches). Generous at corners: it is not a distance test.
bool SphereOverlapsBoxAxes(const Vec3& centre, float radius, const Vec3& min, const Vec3& max);

// Slab test against the nearer faces. 0 miss; otherwise 1 + the axis of the face hit (x, y, z). An
// origin inside the box gives 1 with parameter -1 and the origin as hit point. Axes on which the origin
// lies between the planes, or whose direction component is 0, are never chosen; ties keep the earlier
// axis. A miss after the parameter test may leave the hit point partly written. Both outs may be null.
int RayIntersectsBox(const Vec3& origin, const Vec3& direction, const Box& box, Vec3* hitPoint, float maxT,
                     float* parameter);

// The segment from origin along the unit direction for length, against the box: a quick per-axis
// range rejection, then RayIntersectsBox with that length. Same codes.
int SegmentHitsBox(const Vec3& origin, const Vec3& direction, float length, const Box& box);

// Clamps the centre into the box (writing it when closest is given); true when r^2 exceeds the squared
// distance to that point (strictly).
bool ClosestPointOnBox(const Vec3& centre, float radius, const Vec3& min, const Vec3& max, Vec3* closest);

// Moeller-Trumbore, both faces alike; |det| below 1e-5 misses. With noParameter set a hit returns
// before the parameter is computed (parameter is then not written); otherwise the parameter is written
// and the result is t >= 0 (the caller limits t from above). The hit point is written on a barycentric
// hit when given.
bool RayIntersectsTriangle(const Vec3& origin, const Vec3& direction, const Vec3& v0, const Vec3& v1,
                           const Vec3& v2, float* parameter, Vec3* hitPoint, bool noParameter);

// Projection on the normal's dominant axis (x above 1/sqrt(3), else y, else z): the three edge cross
// products must have the normal's sign bit there (-0 counts as negative). On the first that does not,
// its edge index (0 for v0-v1, 1 for v1-v2, 2 for v2-v0) goes to failingEdge when given.
bool PointInTriangle(const Vec3& p, const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& normal,
                     std::uint8_t* failingEdge);

// Separating axes: the triangle's plane, the three box axes, then the nine box-axis x edge axes. Touching
// intersects. An axis on which the triangle's first vertex lies within 1e-5 of the box centre never
// separates.
bool BoxIntersectsTriangle(const Vec3& min, const Vec3& max, const Vec3& v0, const Vec3& v1, const Vec3& v2);

// The segment crosses the sphere's surface. Segments of squared length 1e-4 or less, tangent or nearly
// tangent lines (discriminant below 1e-4), and segments wholly inside miss.
bool SegmentIntersectsSphere(const Vec3& a, const Vec3& b, const Vec3& centre, float radius);

// Where the segment first touches the sphere: 0 none; 1 the line's closest point to the centre (a
// outside); 2 the start a (inside or on the sphere); 3 the end b (closest approach beyond the end).
int SegmentTouchesSphere(const Vec3& a, const Vec3& b, const Vec3& centre, float radius, Vec3& contact);

// A vertex within the radius (inclusive; v2, then v1, then v0), or the triangle's closest point strictly
// within it. A triangle whose edge determinant is exactly 0 misses unless a vertex is inside.
bool SphereIntersectsTriangle(const Vec3& centre, float radius, const Vec3& v0, const Vec3& v1,
                              const Vec3& v2);

// The entry root of the ray (unit direction) with the side of the cylinder (unit axis, radius, half
// height; no caps). A ray within 1e-5 of parallel to the axis misses. The hit point is zeroed first;
// the hit point and parameter are written once 0 <= t <= maxT holds, before the height test; the axial
// coordinate only on a hit.
bool RayIntersectsCylinder(const Vec3& origin, const Vec3& direction, const Vec3& centre, const Vec3& axis,
                           float radius, float halfHeight, float maxT, float* parameter, Vec3* hitPoint,
                           float* axial);

// The point of the segment a-b closest to p, given aMinusP = a - p.
void ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& aMinusP, Vec3& out);

// p itself (code Face) when PointInTriangle accepts it; otherwise the closest point of the edge opposite
// the vertex farthest from p (ties: v0, then v1, then v2), with that edge's code.
void ClosestPointOnTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& normal, const Vec3& p,
                            Vec3& out, std::uint32_t& feature);

// The local box placed by the transform: centre mapped as a point, axes the rows as stored, half extents
// scaled by the rows' scales when the scale flag is set.
OrientedBox& MakeOrientedBox(OrientedBox& out, const Math::Transform::Value& transform,
                             const Math::Transform::Flags& flags, const Vec3& min, const Vec3& max);

// The ray in the object's frame: the origin by the inverse world transform, the direction by its rotation
// and scale, safely normalised.
void RayToObjectLocal(const vur::ziz::GameObject& object, const Vec3& origin, const Vec3& direction,
                      Vec3& localOrigin, Vec3& localDirection);

} // namespace Engine::Collision
