/*
 * Computes the scripts' random numbers, vector arithmetic, plane intersections and orientation
 * blends, and lists these natives by id in one table for the registration. Natives that change a
 * vector write it back through a reference; the others return their result. The plane natives
 * share one solver and differ in the points and direction they feed it. Blending turns each
 * orientation into a quaternion, mixes the two and converts the result back to a pair of vectors.
 * The random natives share the engine's generator, so each draw moves its sequence on.
 */
#include "ai/natives/VectorNatives.h"

#include "ai/natives/Adapter.h"
#include "ai/natives/Rows.h"
#include "core/Random.h"
#include "world/dynamics/Dynamics.h"

#include <algorithm>
#include <cmath>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;

float RandomFloat(float low, float high) {
    // Equal bounds return without a draw, which leaves the generator's sequence untouched.
    if (low == high)
        return low;
    // With bounds 2 and 6 a draw of 16383 gives just under 4; a draw of 32767 gives high itself,
    // unlike RandomInt.
    return low + static_cast<float>(Core::Random()) / 32767.0f * (high - low);
}

Vec3 NearestPointOnRoundedCorner(Vec3 point, Vec3 legA, Vec3 legB, Vec3 corner, float radius) {
    return World::Dynamics::SnapToCornerCurve(point, legA, legB, corner, radius, false).position;
}

void BlendOrientation(Ref<Vec3> outFirst, Ref<Vec3> outSecond, Vec3 first1, Vec3 second1, Vec3 first2,
                      Vec3 second2, float t) {
    // BlendOrientations fills plain vectors, so the results pass through locals before Set hands
    // them to the script's references.
    Vec3 first;
    Vec3 second;
    BlendOrientations(first, second, first1, second1, first2, second2, t);
    outFirst.Set(first);
    outSecond.Set(second);
}

void SetVectorLength(Ref<Vec3> v, float length) {
    // Only the direction of the old vector counts, and a negative length reverses it.
    v.Set(Math::Normalize3(v.Get()) * length);
}

float AngleBetweenVectors(Vec3 a, Vec3 b) {
    const float c = Math::Dot(Math::Normalize3(a), Math::Normalize3(b));
    // Rounding can push the dot product of two unit vectors just past 1, where acos would return
    // NaN. The angle is in radians, 0 to pi.
    return std::acos(std::clamp(c, -1.0f, 1.0f));
}

void NormalizeVector(Ref<Vec3> v) {
    v.Set(Math::Normalize3(v.Get()));
}

void NormalizeHorizontal(Ref<Vec3> v) {
    const Vec3 in = v.Get();
    const float length = std::sqrt(in.x * in.x + in.y * in.y);
    // Height is discarded: (3, 4, 12) becomes (0.6, 0.8, 0). A purely vertical vector gives zero
    // instead of dividing by zero.
    v.Set(length == 0.0f ? Vec3{} : Vec3{in.x / length, in.y / length, 0.0f});
}

std::int32_t VectorsNearlyEqual(Vec3 a, Vec3 b, float tolerance) {
    const Vec3 d = b - a;
    // Each axis is tested on its own, so the accepted region is a cube around a, its faces
    // included.
    return std::fabs(d.x) <= tolerance && std::fabs(d.y) <= tolerance && std::fabs(d.z) <= tolerance;
}

// start + s * direction on the plane through planePoint with normal n; (0, 0, 0) when parallel, and for a
// segment when s lies outside 0..1.
Vec3 PlaneCrossing(Vec3 planePoint, Vec3 n, Vec3 start, Vec3 direction, bool segment) {
    const float d = Math::Dot(n, direction);
    if (d == 0.0f)
        return {};
    // The normal's length cancels out here, so it need not be a unit vector. For the plane z = 2,
    // start (0, 0, 0) and direction (0, 0, 4), s is 2 / 4 = 0.5 and the crossing (0, 0, 2).
    const float s = Math::Dot(n, planePoint - start) / d;
    // Written as a negated range so that a NaN s is rejected too.
    if (segment && !(s >= 0.0f && s <= 1.0f))
        return {};
    return start + direction * s;
}

Vec3 SegmentPlaneIntersection(Vec3 planePoint, Vec3 planeNormal, Vec3 from, Vec3 to) {
    // The direction must stay unnormalised: s then runs from 0 at from to 1 at to, which the
    // segment test relies on.
    return PlaneCrossing(planePoint, planeNormal, from, to - from, true);
}

Vec3 LinePlaneIntersection(Vec3 planePoint, Vec3 planeNormal, Vec3 from, Vec3 to) {
    return PlaneCrossing(planePoint, planeNormal, from, to - from, false);
}

Vec3 RayPlaneIntersection(Vec3 origin, Vec3 planePoint, Vec3 planeNormal, Vec3 direction) {
    // Nothing limits s, so a plane behind the origin still yields a crossing.
    return PlaneCrossing(planePoint, planeNormal, origin, direction, false);
}

Vec3 RayOriginPlaneIntersection(Vec3 origin, Vec3 planeNormal, Vec3 direction) {
    return PlaneCrossing({}, planeNormal, origin, direction, false);
}

bool Between(float v, float a, float b) {
    // Accepts the bounds in either order, so PointInBox works with any two opposite corners; the
    // bounds themselves count as inside.
    return a <= b ? (v >= a && v <= b) : (v >= b && v <= a);
}

std::int32_t PointInBox(Vec3 cornerA, Vec3 cornerB, Vec3 point) {
    return Between(point.x, cornerA.x, cornerB.x) && Between(point.y, cornerA.y, cornerB.y) &&
           Between(point.z, cornerA.z, cornerB.z);
}

Vec3 ProjectOntoAxis(Vec3 v, Vec3 axis) {
    // The axis must have unit length for a true projection, as the result grows with the square of
    // that length.
    return axis * Math::Dot(v, axis);
}

// Quaternions as (x, y, z, w) of the rotation whose rows m[r][c] are given (largest-component form).
struct Quat {
    float x, y, z, w;
};
using Rows3 = float[3][3];

Quat QuatOf(const Rows3& m) {
    float t;
    Quat q;
    // The branches pick a component whose t is at least 1 for a true rotation, so the division by
    // its root stays stable. The identity takes the last branch: t = 4, s = 0.25, w = 1.
    if (m[2][2] < 0.0f) {
        if (m[0][0] > m[1][1]) {
            t = 1.0f + m[0][0] - m[1][1] - m[2][2];
            q = {t, m[0][1] + m[1][0], m[2][0] + m[0][2], m[1][2] - m[2][1]};
        } else {
            t = 1.0f - m[0][0] + m[1][1] - m[2][2];
            q = {m[0][1] + m[1][0], t, m[1][2] + m[2][1], m[2][0] - m[0][2]};
        }
    } else if (m[0][0] < -m[1][1]) {
        t = 1.0f - m[0][0] - m[1][1] + m[2][2];
        q = {m[2][0] + m[0][2], m[1][2] + m[2][1], t, m[0][1] - m[1][0]};
    } else {
        t = 1.0f + m[0][0] + m[1][1] + m[2][2];
        q = {m[1][2] - m[2][1], m[2][0] - m[0][2], m[0][1] - m[1][0], t};
    }
    const float s = 0.5f / std::sqrt(t);
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quat NormalizeQuat(const Quat& q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // An infinite sum would make the inverse 0 and hide the overflow as a zero quaternion; NaN
    // keeps it visible.
    if (std::isinf(squared))
        return {NAN, NAN, NAN, NAN};
    if (squared == 0.0f)
        return {0, 0, 0, 0};
    const float inv = 1.0f / std::sqrt(squared);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

// The rotation of the orientation: its columns are second x first, -first and second.
Quat OrientationQuat(const Vec3& first, const Vec3& second) {
    // For unit, perpendicular inputs these columns form a right-handed frame, which QuatOf needs;
    // the vectors are not straightened here.
    const Vec3 c0 = Math::Cross(second, first);
    const Rows3 m = {{c0.x, -first.x, second.x}, {c0.y, -first.y, second.y}, {c0.z, -first.z, second.z}};
    return NormalizeQuat(QuatOf(m));
}

} // namespace

std::int32_t RandomInt(std::int32_t low, std::int32_t high) {
    // Without this, equal bounds would reach the last line and return low - 1.
    if (low == high)
        return low;
    const std::int64_t product = (static_cast<std::int64_t>(high) - low) * Core::Random();
    // With 10 and 13, a draw of 20000 gives 10 + 60000 / 32767 = 11; a draw of 32767 gives 13,
    // which the next line lowers to 12.
    const auto value = static_cast<std::int32_t>(low + product / 32767);
    return value == high ? value - 1 : value;
}

void BlendOrientations(Vec3& outFirst, Vec3& outSecond, const Vec3& first1, const Vec3& second1,
                       const Vec3& first2, const Vec3& second2, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const Quat a = OrientationQuat(first1, second1);
    Quat b = OrientationQuat(first2, second2);
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping one makes the blend take the
    // shorter way round.
    if (c < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa = 1.0f - t;
    float wb = t;
    // Nearly equal orientations keep the linear weights, because sin(theta) would be close to zero
    // as a divisor.
    if (c < 0.99999f) {
        const float theta = std::atan2(std::sqrt(1.0f - c * c), c);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    const Quat q =
        NormalizeQuat({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
    // Rows of the matrix of q in the form QuatOf reads; outFirst is minus its second column, outSecond its
    // third.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const Rows3 m = {{1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)},
                     {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)},
                     {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)}};
    // Undoes the column layout of OrientationQuat, so both must change together.
    outFirst = {-m[0][1], -m[1][1], -m[2][1]};
    outSecond = {m[0][2], m[1][2], m[2][2]};
}

namespace {

// RandomInt is the one row whose function other code can also call directly.
constexpr NativeRow VectorTable[] = {
    Row<RandomFloat>(6045),
    Row<RandomInt>(6046),
    Row<NearestPointOnRoundedCorner>(6114),
    Row<BlendOrientation>(6115),
    Row<SetVectorLength>(6124),
    Row<AngleBetweenVectors>(6129),
    Row<NormalizeVector>(6146),
    Row<NormalizeHorizontal>(6147),
    Row<VectorsNearlyEqual>(6152),
    Row<SegmentPlaneIntersection>(6154),
    Row<LinePlaneIntersection>(6155),
    Row<RayPlaneIntersection>(6156),
    Row<RayOriginPlaneIntersection>(6157),
    Row<PointInBox>(6158),
    Row<ProjectOntoAxis>(6159),
};

} // namespace

NativeRows VectorRows() {
    return VectorTable;
}

} // namespace Engine::AI::Natives
