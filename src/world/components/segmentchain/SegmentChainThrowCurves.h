// The geometry of a segment chain's throws and of its hang, over plain vectors: the two tangents of a
// curve through an apex, the control point of a quadratic curve, the points of the throw curves, the
// ballistic flight of the long throw and the two legs of a hanging chain. Nothing here touches a
// controller or an object; a failed plan gives an empty optional.
#pragma once

#include "core/math/Vector.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace Engine::World::SegmentChain {

struct ThrowTangentPair {
    Math::Vec3 first;
    Math::Vec3 second;
};

// The tangents A and B of start + A t + B t^2 that passes through the apex at t = 0.75 and reaches end at
// t = 1. The apex lies in the plane of c, start and end, `reach` away from c, on the far side of the chord
// from c. Empty when c lies on the line of start and end, when start or end coincides with c, when the
// apex is out of reach or when a result is not finite.
std::optional<ThrowTangentPair> ApexTangents(const Math::Vec3& c, const Math::Vec3& start,
                                             const Math::Vec3& end, float reach);

// The distance of the apex from c: the distance of start from c moved three quarters of the way toward
// the distance of end from c.
float ApexReach(const Math::Vec3& c, const Math::Vec3& start, const Math::Vec3& end);

// The control point of a quadratic throw: where the line of the last step (previous to start) meets the
// plane through start + 0.75 (end - start) that faces along end - start. Empty when the step runs nearly
// parallel to that plane or the point is not finite.
std::optional<Math::Vec3> QuadraticControlPoint(const Math::Vec3& start, const Math::Vec3& previous,
                                                const Math::Vec3& end);

// start + a t + b t^2.
Math::Vec3 TangentCurvePoint(const Math::Vec3& start, const Math::Vec3& a, const Math::Vec3& b, float t);
// (1 - t)^2 start + 2 t (1 - t) control + t^2 end.
Math::Vec3 QuadraticCurvePoint(const Math::Vec3& start, const Math::Vec3& control, const Math::Vec3& end,
                               float t);
// The cubic Hermite curve from start (tangent a) to end (tangent b).
Math::Vec3 HermiteCurvePoint(const Math::Vec3& start, const Math::Vec3& a, const Math::Vec3& end,
                             const Math::Vec3& b, float t);

// v divided by its length; zero for a zero or non-finite length.
Math::Vec3 UnitOrZero(const Math::Vec3& v);

// v turned by the angle (radians) about the z axis.
Math::Vec3 RotateAboutZ(const Math::Vec3& v, float angle);

// The long throw's flight time from start to end under the lift g; empty when no positive time follows.
std::optional<float> BallisticFlightTime(const Math::Vec3& start, const Math::Vec3& end, float g);

// Where a chain of `count` segments hangs between its two ends p0 and p1 with `slack` of extra length
// and its low point `progress` (0 to 1) of the way along: the low point, the spacing, every segment's
// position (ends included, unchanged) and every segment's direction (the leg it lies on).
struct HangLayout {
    float spacing = 0;
    Math::Vec3 lowPoint;
    std::vector<Math::Vec3> positions;
    std::vector<Math::Vec3> directions;
};
// Empty for fewer than two segments, ends that coincide, a slack that leaves no length, or a low point
// that the slack cannot reach.
std::optional<HangLayout> LayOutHang(const Math::Vec3& p0, const Math::Vec3& p1, float slack, float progress,
                                     std::size_t count);

} // namespace Engine::World::SegmentChain
