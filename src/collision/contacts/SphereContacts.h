// The narrow-phase tests of the collision step: one contact between a collider sphere (moving from its
// previous centre to its current one) and one piece of another object's geometry, all in that object's
// frame. Each returns whether there is a contact with its point, usually a normal, and a code:
//
//   triangle features  1 face; 2 edge V0-V1, 8 edge V1-V2, 4 edge V2-V0; an edge code + 1 at its end
//   box                0x210 reached by the sweep, 0x220 overlapping
//   cylinder           0x420
//   exact sweep        14 an edge or a vertex
//
// Stateless; main thread or any.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::Collision {

using Math::Vec3;

namespace ContactKind {
inline constexpr std::uint32_t BoxSwept = 0x210;
inline constexpr std::uint32_t BoxOverlap = 0x220;
inline constexpr std::uint32_t Cylinder = 0x420;
inline constexpr std::uint32_t SweptEdgeOrVertex = 14;
} // namespace ContactKind

// The sphere's diameter along the normal against the face, else its edges.
bool SphereTriangleContact(const Vec3& centre, float radius, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                           const Vec3& normal, Vec3& point, std::uint32_t& code);
// The whole sweep (midpoint, sweep radius, along the unit motion) against the triangle.
bool CapsuleTriangleContact(const Vec3& midpoint, float sweepRadius, const Vec3& centre, float radius,
                            const Vec3& motion, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                            const Vec3& normal, Vec3& point, std::uint32_t& code);
// X lies within the sweep's bounding sphere and within radius of the line through X along the motion
// from the centre (both inclusive).
bool ContactInsideCapsule(const Vec3& x, const Vec3& midpoint, float sweepRadius, const Vec3& centre,
                          const Vec3& motion, float radius);
// The sweep from previous to current centre reaching the box, else the sphere overlapping it. code may
// be null.
bool SphereBoxContact(const Vec3& centre, float radius, const Vec3& min, const Vec3& max,
                      const Vec3& previous, const Vec3& motion, Vec3& normal, Vec3& point,
                      std::uint32_t* code);
// The same against a vertical cylinder (centre, radius, half height along z).
bool SphereCylinderContact(const Vec3& centre, float radius, const Vec3& cylinderCentre, float cylinderRadius,
                           float halfHeight, const Vec3& previous, const Vec3& motion, Vec3& normal,
                           Vec3& point, std::uint32_t* code);
// The point S (the sphere's point nearest the plane) moving by m reaches the face: the fraction along m
// and the weights of V1 and V2 at the hit.
bool SweptSphereFaceHit(const Vec3& start, const Vec3& m, const Vec3& v0, const Vec3& v1, const Vec3& v2,
                        const Vec3& normal, float& fraction, float& weight1, float& weight2);
// The sphere moving from S along the unit motion first touches the edge A + t e, 0 <= t <= length, within
// the maximum distance.
bool SweptSphereEdgeHit(const Vec3& start, const Vec3& motion, const Vec3& edgeStart,
                        const Vec3& edgeDirection, float radius, float edgeLength, float maxDistance,
                        float& distance, Vec3& centreAtContact, float& along);
// The sphere moving from start to end against the triangle: face first, then the earliest edge, then
// the first vertex.
bool SweptSphereTriangle(const Vec3& start, const Vec3& end, float radius, const Vec3& v0, const Vec3& v1,
                         const Vec3& v2, const Vec3& normal, float& fraction, Vec3& point, Vec3& outNormal,
                         std::uint32_t& code);

} // namespace Engine::Collision
