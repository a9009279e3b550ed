/*
 * Checks the conversion of rotation rows to a quaternion, the interpolation between two rotations,
 * and the turning of one vector towards another. Interpolation converts both ends to quaternions,
 * keeps them in an optional cache, blends them along the shorter arc and writes rows back.
 * References come from rotations built with library trigonometry. A quaternion and its negative
 * mean the same rotation, so the tests settle the sign before comparing.
 */
#include "core/math/Quaternion.h"

#include "core/math/Angles.h"
#include "core/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Engine::Math;
using Engine::Math::Transform::Value;
using Karnwick::Testing::ExpectAxesNear;
using Karnwick::Testing::ExpectRotation;
using Karnwick::Testing::ExpectVecNear;
using Karnwick::Testing::Pi;
using Karnwick::Testing::RotationAbout;
using Karnwick::Testing::RotationZ;

namespace {

// Compares components as they stand, so q and -q count as different; a caller must fix the sign
// first.
void ExpectQuaternionNear(const Quaternion& q, const Quaternion& expected, float tolerance) {
    EXPECT_NEAR(q.x, expected.x, tolerance);
    EXPECT_NEAR(q.y, expected.y, tolerance);
    EXPECT_NEAR(q.z, expected.z, tolerance);
    EXPECT_NEAR(q.w, expected.w, tolerance);
}

TEST(QuaternionFromRotation, IdentityAndHalfTurn) {
    Quaternion q;
    QuaternionFromRotation(q, Value::Identity());
    ExpectQuaternionNear(q, {0, 0, 0, 1}, 0);

    // A half turn about z: the diagonal is (-1, -1, 1) and w is 0. A conversion that divided by w
    // would fail, so z has to be the divisor.
    Value halfTurn = Value::Identity();
    halfTurn.m[0][0] = -1;
    halfTurn.m[1][1] = -1;
    QuaternionFromRotation(q, halfTurn);
    ExpectQuaternionNear(q, {0, 0, 1, 0}, 0);
}

TEST(QuaternionFromRotation, EveryBranchGivesTheRotationsQuaternion) {
    // Angles and axes chosen so that each of the four largest-component branches is taken.
    struct Case {
        // Any non-zero length will do, as both the rotation and the reference normalise it.
        Vec3 axis;
        float angle;
    } const cases[] = {
        {{0, 0, 1}, 0.3f}, // w largest
        {{1, 0, 0}, 3.0f}, // x largest
        {{0, 1, 0}, 3.0f}, // y largest
        {{0, 0, 1}, 3.0f}, // z largest
        {{1, 2, 3}, 1.7f}, {{-2, 1, 0.5f}, -2.6f}, {{0.3f, -1, 0.2f}, 2.2f},
    };
    // At angle 3 the half angle is 1.5: w = cos 1.5 = 0.07 and the axis part is sin 1.5 = 0.997,
    // which makes the axis component the largest.
    for (const Case& c : cases) {
        const Value r = RotationAbout(c.axis, c.angle);
        Quaternion q;
        QuaternionFromRotation(q, r);
        const Vec3 n = Normalize3(c.axis);
        const float s = std::sin(c.angle / 2), w = std::cos(c.angle / 2);
        // The sign of the dot product with the reference tells which of q and -q was returned.
        const float sign = (q.x * n.x + q.y * n.y + q.z * n.z) * s + q.w * w < 0 ? -1.0f : 1.0f;
        ExpectQuaternionNear(q, {sign * n.x * s, sign * n.y * s, sign * n.z * s, sign * w}, 2e-6f);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
    }
}

TEST(SlerpRotation, EndsReproduceTheirRotations) {
    const Value a = RotationAbout({1, 2, 3}, 0.9f);
    const Value b = RotationAbout({-1, 0, 1}, 2.1f);
    Value out;
    // The fourth components are filled with 5 to show that they are cleared, while the translation
    // set next must survive.
    out.m[0][3] = out.m[1][3] = out.m[2][3] = 5;
    out.SetTranslation({7, 8, 9});
    SlerpRotation(out, a, b, 0.0f);
    ExpectAxesNear(out, a, 2e-6f);
    EXPECT_EQ(out.m[0][3], 0);
    EXPECT_EQ(out.m[2][3], 0);
    EXPECT_EQ(out.Translation().y, 8) << "the translation is not written";
    SlerpRotation(out, a, b, 1.0f);
    ExpectAxesNear(out, b, 2e-6f);
}

TEST(SlerpRotation, HalfwayAndBeyond) {
    struct Case {
        float from, to, t, expected;
    } const cases[] = {
        {0.0f, Pi / 2, 0.5f, Pi / 4},
        {0.2f, 1.0f, 0.25f, 0.4f},
        {0.0f, Pi / 2, 1.5f, 3 * Pi / 4}, // t is not clamped
        {0.0f, Pi / 2, -0.5f, -Pi / 4},
    };
    for (const Case& c : cases) {
        Value out;
        SlerpRotation(out, RotationZ(c.from), RotationZ(c.to), c.t);
        // Past the ends, at t = 1.5 or -0.5, the rows must still be of unit length and at right
        // angles.
        ExpectRotation(out);
        ExpectAxesNear(out, RotationZ(c.expected), 2e-6f);
    }
}

TEST(SlerpRotation, TakesTheShorterArc) {
    // 170 and -170 degrees about z lie 20 degrees apart; the path crosses 180, not 0.
    Value out;
    SlerpRotation(out, RotationZ(170 * Pi / 180), RotationZ(-170 * Pi / 180), 0.5f);
    ExpectAxesNear(out, RotationZ(Pi), 2e-6f);

    // The same pair as quaternions of opposite sign in the cache: d < 0 still interpolates 0 -> 10 deg.
    SlerpCache cache;
    cache.q0 = {0, 0, 0, 1};
    // A quaternion holds half the angle, so 5 degrees here stands for a 10 degree turn. The 5
    // degrees expected below is the midpoint of that turn.
    const float half = 5 * Pi / 180;
    cache.q1 = {0, 0, -std::sin(half), -std::cos(half)};
    cache.valid = true;
    SlerpRotation(out, Value{}, Value{}, 0.5f, &cache);
    ExpectAxesNear(out, RotationZ(5 * Pi / 180), 2e-6f);
}

TEST(SlerpRotation, ValidCacheIgnoresTheEndsAndAnInvalidOneIsFilled) {
    const Value a = RotationZ(0.0f), b = RotationZ(1.0f);
    SlerpCache cache;
    Value out;
    // The first call finds the cache invalid, converts both ends and stores them. From then on the
    // caller must clear valid when the ends change, or the old pair is used.
    SlerpRotation(out, a, b, 0.5f, &cache);
    ASSERT_TRUE(cache.valid);
    Quaternion qa;
    QuaternionFromRotation(qa, a);
    ExpectQuaternionNear(cache.q0, qa, 0);
    const Value first = out;
    // Garbage ends: the cached quaternions are used instead.
    Value garbage;
    for (auto& row : garbage.m)
        for (float& f : row)
            f = 123.0f;
    SlerpRotation(out, garbage, garbage, 0.5f, &cache);
    ExpectAxesNear(out, first, 0);
}

TEST(SlerpRotation, NearlyEqualRotationsInterpolateLinearly) {
    // The half angle is 0.0005, so the dot product is about 0.9999999 and the sine of the arc is
    // close to 0. Weights divided by that sine would lose precision, and at equal ends would be 0
    // / 0.
    const Value a = RotationZ(0.0f), b = RotationZ(0.001f); // dot of the quaternions above 0.99999
    for (const float t : {0.0f, 0.3f, 1.0f}) {
        Value out;
        SlerpRotation(out, a, b, t);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_TRUE(std::isfinite(out.m[i][k]));
        ExpectAxesNear(out, RotationZ(0.001f * t), 1e-6f);
    }
}

// The direction turns by t of the angle while the length goes linearly from |a| to |b|: halfway
// between lengths 1 and 2 at a right angle gives 1.5 * (r, r, 0). Opposite vectors define no
// plane, so an axis is needed. For a = (1, 0, 0), a x (1, 0, 0) vanishes and a x (0, 1, 0) = (0,
// 0, 1) leads through (0, 1, 0).
TEST(RotateTowards, Cases) {
    const Vec3 yAxis{0, 1, 0};
    const float r = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Vec3 a, b;
        float t;
        // May be null. It is the axis to turn about when a and b are opposite; about +y, (1, 0, 0)
        // passes through (0, 0, -1).
        const Vec3* fallback;
        Vec3 expected;
    } const cases[] = {
        {"45 degrees, length 1.5", {1, 0, 0}, {0, 2, 0}, 0.5f, nullptr, {1.5f * r, 1.5f * r, 0}},
        {"t = 1 reaches b", {1, 0, 0}, {0, 2, 0}, 1.0f, nullptr, {0, 2, 0}},
        {"t clamped above", {1, 0, 0}, {0, 2, 0}, 3.0f, nullptr, {0, 2, 0}},
        {"t clamped below", {1, 0, 0}, {0, 2, 0}, -1.0f, nullptr, {1, 0, 0}},
        {"turns the short way", {0, 1, 0}, {1, 0, 0}, 0.5f, nullptr, {r, r, 0}},
        {"zero a gives b's direction scaled by t|b|", {0, 0, 0}, {0, 0, 4}, 0.25f, nullptr, {0, 0, 1}},
        {"zero b keeps a's direction", {0, 3, 0}, {0, 0, 0}, 0.5f, nullptr, {0, 1.5f, 0}},
        {"same direction", {1, 0, 0}, {3, 0, 0}, 0.5f, nullptr, {2, 0, 0}},
        {"opposite: axis a x (1,0,0) too small, so a x (0,1,0)",
         {1, 0, 0},
         {-1, 0, 0},
         0.5f,
         nullptr,
         {0, 1, 0}},
        {"opposite: axis a x (1,0,0)", {0, 1, 0}, {0, -1, 0}, 0.5f, nullptr, {1, 0, 0}},
        {"opposite with a fallback axis", {1, 0, 0}, {-1, 0, 0}, 0.5f, &yAxis, {0, 0, -1}},
        {"both zero", {0, 0, 0}, {0, 0, 0}, 0.5f, nullptr, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts away from the expected results, so the zero result for two zero vectors must
        // really be written.
        Vec3 out{9, 9, 9};
        RotateTowards(out, c.a, c.b, c.t, c.fallback);
        ExpectVecNear(out, c.expected, 1e-6f);
    }
}

} // namespace
