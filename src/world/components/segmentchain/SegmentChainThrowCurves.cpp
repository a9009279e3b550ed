/*
 * Solves the curves of a chain's throws and the shape of its hang. The planning functions run once
 * and turn a start, an end and a guide point into tangents, a control point or a flight time; the
 * curve functions are then evaluated at a growing t to place the head. Inputs without a usable
 * solution give an empty optional, which lets the caller fall back to a simpler path.
 */
#include "world/components/segmentchain/SegmentChainThrowCurves.h"

#include <cmath>

namespace Engine::World::SegmentChain {
namespace {

using Math::Vec3;

constexpr float DegenerateLength = 1e-7f;
// Compared with the length of a cross product, which is twice the area of the triangle, so short
// sides fail as well as nearly parallel ones.
constexpr float DegenerateCross = 1e-4f;
constexpr float DegenerateDot = 1e-5f;
constexpr float ApexShare = 0.75f;
// The long throw's sideways spread: the cosine of its fixed angle.
constexpr float SpreadAngle = 2.0933332f;

bool AllFinite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

Vec3 UnitOrZero(const Vec3& v) {
    const float length = Math::Length3(v);
    // Written as a negation so that a NaN length is turned away too.
    if (!(length > 0.0f) || !std::isfinite(length))
        return {};
    return v * (1.0f / length);
}

std::optional<ThrowTangentPair> ApexTangents(const Vec3& c, const Vec3& start, const Vec3& end, float reach) {
    const Vec3 f = start - c;
    const Vec3 e = end - c;
    const Vec3 normal = Math::Cross(e, f);
    if (Math::Length3(f) <= DegenerateLength || Math::Length3(e) <= DegenerateLength ||
        !(Math::Length3(normal) >= DegenerateCross))
        return std::nullopt;
    const Vec3 u = UnitOrZero(normal);
    const Vec3 b = UnitOrZero(end - start);
    // Lies in the plane of the three points, at right angles to the chord, and points away from c
    // because of the order of the cross product above.
    const Vec3 h = Math::Cross(u, b);
    const float startAlong = Math::Dot(f, b);
    const float endAlong = Math::Dot(e, b);
    const float p = startAlong + ApexShare * (endAlong - startAlong);
    // Pythagoras puts the apex at distance reach from c. With start (-1, 1) and end (1, 1) around
    // c, p is 0.5; a reach of 1.3 gives 1.69 - 0.25 = 1.44, so the apex is 1.2 across.
    const float across = reach * reach - p * p;
    if (!(across >= 0.0f))
        return std::nullopt;
    const Vec3 apex = c + b * p + h * std::sqrt(across) - start;
    const Vec3 d = end - start;
    // Solves A + B = d together with 0.75 A + 0.5625 B = apex, whose determinant is 3/16. For d =
    // (4, 0) and apex (3, 2), A is (4, 10.67) and B is (0, -10.67).
    constexpr float Scale = 16.0f / 3.0f;
    const ThrowTangentPair pair{(apex - d * 0.5625f) * Scale, (d * 0.75f - apex) * Scale};
    if (!AllFinite(pair.first) || !AllFinite(pair.second))
        return std::nullopt;
    return pair;
}

float ApexReach(const Vec3& c, const Vec3& start, const Vec3& end) {
    const float fromStart = Math::Length3(c - start);
    return fromStart + ApexShare * (Math::Length3(c - end) - fromStart);
}

std::optional<Vec3> QuadraticControlPoint(const Vec3& start, const Vec3& previous, const Vec3& end) {
    const Vec3 d = start - previous;
    const Vec3 e = end - start;
    const float facing = Math::Dot(d, e);
    if (!(std::fabs(facing) >= DegenerateDot))
        return std::nullopt;
    // Previous (0, 0), start (1, 0) and end (5, 0) give 16 / 4 = 4, so the control point is (4,
    // 0), on the plane three quarters of the way along.
    const float t = Math::Dot(e, start + e * ApexShare - previous) / facing;
    const Vec3 point = previous + d * t;
    if (!AllFinite(point))
        return std::nullopt;
    return point;
}

Vec3 TangentCurvePoint(const Vec3& start, const Vec3& a, const Vec3& b, float t) {
    return start + a * t + b * (t * t);
}

Vec3 QuadraticCurvePoint(const Vec3& start, const Vec3& control, const Vec3& end, float t) {
    const float s = 1.0f - t;
    return start * (s * s) + control * (2.0f * t * s) + end * (t * t);
}

Vec3 HermiteCurvePoint(const Vec3& start, const Vec3& a, const Vec3& end, const Vec3& b, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return start * (2.0f * t3 - 3.0f * t2 + 1.0f) + a * (t3 - 2.0f * t2 + t) + end * (3.0f * t2 - 2.0f * t3) +
           b * (t3 - t2);
}

Vec3 RotateAboutZ(const Vec3& v, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

std::optional<float> BallisticFlightTime(const Vec3& start, const Vec3& end, float g) {
    if (g == 0.0f)
        return std::nullopt;
    const Vec3 d = end - start;
    const float spread = std::cos(SpreadAngle);
    const float y = d.x * d.x + (spread - 1.0f) * d.y * d.y;
    float v = 0.0f;
    if (y - d.z > 0.0f)
        v = y - d.z;
    else if (d.z + y < 0.0f)
        v = -(d.z + y);
    // A g of the opposite sign or a v left at zero fails the test below. For d = (3, 1, 0) and g =
    // 15, v is about 7.5 and the time about 1.
    const float squared = 2.0f * v / g;
    if (!(squared > 0.0f) || !std::isfinite(squared))
        return std::nullopt;
    return std::sqrt(squared);
}

std::optional<HangLayout> LayOutHang(const Vec3& p0, const Vec3& p1, float slack, float progress,
                                     std::size_t count) {
    if (count < 2)
        return std::nullopt;
    const Vec3 span = p1 - p0;
    const float d = Math::Length3(span);
    if (!(d > 0.0f) || !(d + slack > 0.0f) || !std::isfinite(d))
        return std::nullopt;
    const Vec3 u = span * (1.0f / d);
    // The span turned a quarter about z and flattened. For a vertical span it is zero, and so is
    // down, which leaves the low point on the line itself.
    const Vec3 side{-u.y, u.x, 0.0f};
    const Vec3 down = UnitOrZero(Math::Cross(u, side));
    const float a = (d + slack) * 0.5f;
    // The low point moves on an ellipse with the ends as foci, which keeps the sum of both legs at
    // d + slack for any progress. With d = 6, slack 4 and progress 0.5, a is 5, h2 is 16 and the
    // sag 4, so each leg is 5.
    const float h2 = a * a - (d * 0.5f) * (d * 0.5f);
    const float x = (progress - 0.5f) * d;
    const float k2 = h2 - x * x * h2 / (a * a);
    if (!(k2 >= 0.0f))
        return std::nullopt;

    HangLayout layout;
    layout.lowPoint = p0 + span * 0.5f + u * x - down * std::sqrt(k2);
    layout.spacing = (d + slack) / static_cast<float>(count - 1);
    layout.positions.assign(count, {});
    layout.directions.assign(count, {});
    layout.positions.front() = p0;
    layout.positions.back() = p1;
    const Vec3 toLow = layout.lowPoint - p0;
    const float firstLeg = Math::Length3(toLow);
    const Vec3 firstDirection = UnitOrZero(toLow);
    const Vec3 secondDirection = UnitOrZero(p1 - layout.lowPoint);
    const Vec3 backFromEnd = UnitOrZero(layout.lowPoint - p1);
    std::size_t i = 1;
    for (; i + 1 < count && static_cast<float>(i) * layout.spacing <= firstLeg; ++i)
        layout.positions[i] = p0 + firstDirection * (static_cast<float>(i) * layout.spacing);
    const std::size_t secondLegStart = i;
    // The second leg is measured back from p1, so both ends stay exact and any uneven gap falls at
    // the low point. The loop runs from count - 2 down to secondLegStart without wrapping the
    // unsigned index.
    for (std::size_t k = count - 1; k-- > secondLegStart;)
        layout.positions[k] = p1 + backFromEnd * (static_cast<float>(count - 1 - k) * layout.spacing);
    for (std::size_t j = 0; j < count; ++j)
        layout.directions[j] = j < secondLegStart ? firstDirection : secondDirection;
    return layout;
}

} // namespace Engine::World::SegmentChain
