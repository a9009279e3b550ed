/*
 * Converts rotation rows to unit quaternions, interpolates between two rotations, and turns one
 * vector towards another. SlerpRotation converts both ends, or reuses a caller's cache, blends the
 * quaternions and writes the result back as rows. RotateTowards works on plain vectors: it finds a
 * turning axis, rotates by a quaternion product and sets the length separately.
 */
#include "core/math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Math {
namespace {

// Zero stays zero; an infinite squared length gives NaN.
Quaternion Normalize4(const Quaternion& q) {
    const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (squared == 0.0f)
        return {0, 0, 0, 0};
    // Dividing by an infinite length would turn finite components into a plausible zero; NaN keeps
    // the overflow visible.
    if (std::isinf(squared)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    const float length = std::sqrt(squared);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// q / |q|, then the guarded normalisation once more.
Quaternion ToUnit(const Quaternion& q) {
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Normalize4({q.x / length, q.y / length, q.z / length, q.w / length});
}

Quaternion HamiltonProduct(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

void QuaternionFromRotation(Quaternion& out, const Transform::Value& value) {
    const float x0 = value.m[0][0], x1 = value.m[0][1], x2 = value.m[0][2];
    const float y0 = value.m[1][0], y1 = value.m[1][1], y2 = value.m[1][2];
    const float z0 = value.m[2][0], z1 = value.m[2][1], z2 = value.m[2][2];
    Quaternion q;
    // Each case builds the quaternion times four times one of its components. For a true rotation
    // the tests pick a component whose square is at least 1/4, so its own entry is at least 1 and
    // the length stays well away from zero. The identity takes the last case: (0, 0, 0, 4) becomes
    // (0, 0, 0, 1).
    if (z2 <= 0.0f) {
        if (y1 - x0 <= 0.0f)
            q = {1.0f + x0 - y1 - z2, x1 + y0, x2 + z0, y2 - z1};
        else
            q = {x1 + y0, 1.0f - x0 + y1 - z2, y2 + z1, z0 - x2};
    } else {
        if (y1 + x0 <= 0.0f)
            q = {x2 + z0, y2 + z1, 1.0f - x0 - y1 + z2, x1 - y0};
        else
            q = {y2 - z1, z0 - x2, x1 - y0, 1.0f + x0 + y1 + z2};
    }
    out = ToUnit(q);
}

void SlerpRotation(Transform::Value& out, const Transform::Value& a, const Transform::Value& b, float t,
                   SlerpCache* cache) {
    SlerpCache local;
    SlerpCache& c = cache != nullptr ? *cache : local;
    // The cache is filled once and never compared with a and b, so a caller must clear valid when
    // either end changes.
    if (!c.valid) {
        QuaternionFromRotation(c.q0, a);
        QuaternionFromRotation(c.q1, b);
        c.valid = true;
    }
    const Quaternion& q0 = c.q0;
    const Quaternion& q1 = c.q1;
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // q and -q are the same rotation; flipping the second end when the dot product is negative
    // selects the shorter arc.
    const float sign = d < 0.0f ? -1.0f : 1.0f;
    d *= sign;
    float k0;
    float k1;
    // Close to d = 1 the divisor s approaches zero, so linear weights take over. At d = 0.7071 and
    // t = 0.5, omega is 45 degrees and both weights are 0.541.
    if (d < 0.99999f) {
        const float s = std::sqrt(1.0f - d * d);
        const float omega = std::atan2(s, d);
        k0 = std::sin((1.0f - t) * omega) / s;
        k1 = std::sin(t * omega) / s;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
    const float k1s = sign * k1;
    const Quaternion q = ToUnit(
        {k0 * q0.x + k1s * q1.x, k0 * q0.y + k1s * q1.y, k0 * q0.z + k1s * q1.z, k0 * q0.w + k1s * q1.w});
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // The signs of the w terms must match the differences taken in QuaternionFromRotation, or a
    // round trip would invert the rotation.
    out.SetAxis(
        0, {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * z * w, 2.0f * x * z - 2.0f * y * w});
    out.SetAxis(
        1, {2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * x * w});
    out.SetAxis(
        2, {2.0f * x * z + 2.0f * y * w, 2.0f * y * z - 2.0f * x * w, 1.0f - 2.0f * x * x - 2.0f * y * y});
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 0;
}

void RotateTowards(Vec3& out, const Vec3& a, const Vec3& b, float t, const Vec3* fallback) {
    t = std::clamp(t, 0.0f, 1.0f);
    Vec3 r;
    if (NearZero(a, 1e-7f)) {
        r = b;
    } else if (NearZero(b, 1e-7f)) {
        r = a;
    } else {
        const Vec3 c = Cross(a, b);
        bool turn = true;
        Vec3 axis = c;
        // A tiny cross product means parallel or opposite vectors. Parallel ones need no turn;
        // opposite ones need a substitute axis, with y replacing x when a lies along x.
        if (NearZero(c, 1e-4f)) {
            if (Dot(a, b) > 0.0f) {
                r = a;
                turn = false;
            } else if (fallback != nullptr) {
                axis = *fallback;
            } else {
                axis = Cross(a, Vec3{1, 0, 0});
                if (NearZero(axis, 0.001f))
                    axis = Cross(a, Vec3{0, 1, 0});
            }
        }
        if (turn) {
            const Vec3 n = Normalize3(axis);
            float theta = std::acos(std::clamp(Dot(Normalize3(a), Normalize3(b)), -1.0f, 1.0f));
            // Only a substituted axis can point against c; the angle is then negated so that the
            // turn still goes towards b.
            if (Dot(c, n) < 0.0f)
                theta = -theta;
            // The product q v q* turns by twice the quaternion's angle, hence the half.
            const float half = t * theta * 0.5f;
            const float s = std::sin(half);
            const Quaternion q{n.x * s, n.y * s, n.z * s, std::cos(half)};
            const Quaternion conjugate{-q.x, -q.y, -q.z, q.w};
            const Quaternion turned = HamiltonProduct(HamiltonProduct(q, {a.x, a.y, a.z, 0}), conjugate);
            r = {turned.x, turned.y, turned.z};
        }
    }
    if (NearZero(r, 1e-7f)) {
        out = {0, 0, 0};
        return;
    }
    const float lengthA = Length3(a);
    const float lengthB = Length3(b);
    // Direction and length are handled apart: from (1, 0, 0) to (0, 3, 0) at t = 0.5 the turn is
    // 45 degrees and the length 2, about (1.414, 1.414, 0).
    out = Normalize3(r) * (lengthA + (lengthB - lengthA) * t);
}

} // namespace Engine::Math
