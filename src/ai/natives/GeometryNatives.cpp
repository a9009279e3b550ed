// Vector geometry natives: normalised copies, distances, projections onto lines and segments, snapping
// to a step, signed angles and sines about an axis, a point kept away from a segment's ends, and rotation
// about an axis. None touches the selection or an object.
//
//   6101 normalized   6102 distance        6112 onto line    6113 onto segment   6126 round to multiple
//   6130 signed angle 6132 signed sine     6161 away from ends                   6142 rotate about axis
#include "ai/machine/ValueTypes.h"
#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"

#include <algorithm>
#include <cmath>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;

Vec3 NormalizedVector(Vec3 v) {
    return Math::Normalize3(v);
}

float DistanceBetween(Vec3 a, Vec3 b) {
    return Math::Length3(a - b);
}

Vec3 ProjectOntoLine(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 h = Math::Normalize3(b - a);
    return a + h * Math::Dot(p - a, h);
}

Vec3 ClosestPointOnSegment(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 h = Math::Normalize3(b - a);
    const float t = std::clamp(Math::Dot(p - a, h), 0.0f, Math::Length3(b - a));
    return a + h * t;
}

// round(value / step) * step, the quotient formed and rounded (halves to even) in double precision and
// kept to its low 32 bits.
float RoundToMultiple(float value, float step) {
    if (step == 0.0f)
        return 0.0f;
    const double product = static_cast<double>(value) * (1.0 / static_cast<double>(step));
    const auto whole = static_cast<std::int32_t>(WrapToUInt32(TruncToInt64OrZero(std::nearbyint(product))));
    return static_cast<float>(whole) * step;
}

// Angle (or sine) from `from` to `to`, negative for a clockwise turn seen from the axis' tip.
template <bool Sine> float SignedBetween(Vec3 from, Vec3 to, Vec3 axis) {
    const Vec3 u = Math::Normalize3(from);
    const Vec3 w = Math::Normalize3(to);
    const Vec3 c = Math::Cross(u, w);
    const float value = Sine ? Math::Length3(c) : std::acos(std::clamp(Math::Dot(u, w), -1.0f, 1.0f));
    return Math::Dot(c, axis) < 0.0f ? -value : value;
}

Vec3 PointOnSegmentAwayFromEnds(Vec3 p, Vec3 a, Vec3 b, float margin) {
    const Vec3 m = a + (b - a) * 0.5f;
    if (2.0f * margin > Math::Length3(m - a))
        return m;
    const Vec3 f = ClosestPointOnSegment(p, a, b);
    if (margin > Math::Length3(f - a))
        return a + Math::Normalize3(m - a) * margin;
    if (margin > Math::Length3(f - b))
        return b + Math::Normalize3(m - b) * margin;
    return f;
}

Vec3 RotateAroundAxis(Vec3 v, Vec3 axis, float angle) {
    if (Math::Dot(axis, axis) < 1e-9f)
        return v;
    const Vec3 n = Math::Normalize3(axis);
    const float s = std::sin(angle * 0.5f);
    const Vec3 q = n * s;
    const float w = std::cos(angle * 0.5f);
    // v' = v + 2w (q x v) + 2 q x (q x v), the vector part of q v q^-1 for a unit q.
    const Vec3 t = Math::Cross(q, v) * 2.0f;
    return v + t * w + Math::Cross(q, t);
}

constexpr NativeRow GeometryTable[] = {
    Row<NormalizedVector>(6101),    Row<DistanceBetween>(6102),
    Row<ProjectOntoLine>(6112),     Row<ClosestPointOnSegment>(6113),
    Row<RoundToMultiple>(6126),     Row<SignedBetween<false>>(6130),
    Row<SignedBetween<true>>(6132), Row<PointOnSegmentAwayFromEnds>(6161),
    Row<RotateAroundAxis>(6142),
};

} // namespace

NativeRows GeometryRows() {
    return GeometryTable;
}

} // namespace Engine::AI::Natives
