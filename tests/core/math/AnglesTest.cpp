/*
 * Checks sines and cosines taken in one call, then the rotations built from angles, both on
 * transforms in place and as a 4x4 matrix about a point. Expected values are worked by hand or
 * come from the standard library. Points and axes are rows: row i is where axis i ends up, and row
 * 3 holds the translation. The tests share no state.
 */
#include "core/math/Angles.h"

#include "core/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Engine::Math;
using Karnwick::Testing::ExpectVecNear;

namespace {

// A tolerance of 0 demands an exact result. The true sine of 3.1415927f is about -8.7e-8, yet the
// table wants 0, so the angle must be folded about that same float value of pi.
TEST(SinCos, EdgeValues) {
    struct Case {
        float angle;
        float sine;
        float cosine;
        float tolerance;
    } const cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f},
        {3.1415927f, 0.0f, -1.0f, 0.0f},
        {-3.1415927f, 0.0f, -1.0f, 0.0f},
        {-4.712389f, 1.0f, -6e-8f, 3e-8f},
        {1.5707964f, 0.99999988f, -1.2e-7f, 3e-8f},
        {-1.5707964f, -0.99999988f, -1.2e-7f, 3e-8f},
        {100.0f, std::sin(100.0f), std::cos(100.0f), 2e-5f},
    };
    for (const Case& c : cases) {
        // 9 lies outside -1..1, so an output left unwritten fails.
        float s = 9, k = 9;
        SinCos(s, k, c.angle);
        EXPECT_NEAR(s, c.sine, c.tolerance) << c.angle;
        EXPECT_NEAR(k, c.cosine, c.tolerance) << c.angle;
    }
}

TEST(SinCos, FollowsTheStandardFunctionsOverManyTurns) {
    // The range is about ten turns each way in steps of 1/2000 turn; at the ends the tolerance has
    // grown to about 7.3e-6.
    for (int i = -20000; i <= 20000; ++i) {
        const float a = static_cast<float>(i) * 0.00314159f;
        float s = 0, c = 0;
        SinCos(s, c, a);
        // The reduction works in float: its 2*pi drifts by about 2e-7 per turn and the product
        // q * 2*pi is rounded to the angle's precision.
        const float tolerance = 1e-6f + 1e-7f * std::fabs(a);
        ASSERT_NEAR(s, static_cast<float>(std::sin(static_cast<double>(a))), tolerance) << a;
        ASSERT_NEAR(c, static_cast<float>(std::cos(static_cast<double>(a))), tolerance) << a;
    }
}

TEST(SinCos, HugeAndNonFiniteAnglesStayDefined) {
    // 3e10 is about 4.8e9 turns, more than a 32-bit integer holds.
    for (const float a : {3e10f, -3e10f, INFINITY, NAN}) {
        float s = 0, c = 0;
        SinCos(s, c, a); // no undefined conversion; the value itself is meaningless
        (void)s;
        (void)c;
    }
}

TEST(TransformRotate, QuarterTurnsOfTheIdentity) {
    const float h = 1.5707964f;
    struct Case {
        void (*rotate)(Transform::Value&, float);
        Vec3 x, y, z;
    } const cases[] = {
        {Transform::RotateX, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {Transform::RotateY, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {Transform::RotateZ, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        Transform::Value v = Transform::Value::Identity();
        // A fourth component and a translation are set so the checks below can show that turning
        // leaves both alone.
        v.m[0][3] = 2;
        v.SetTranslation({1, 2, 3});
        c.rotate(v, h);
        ExpectVecNear(v.Axis(0), c.x, 2e-7f);
        ExpectVecNear(v.Axis(1), c.y, 2e-7f);
        ExpectVecNear(v.Axis(2), c.z, 2e-7f);
        EXPECT_EQ(v.m[0][3], 2);
        EXPECT_EQ(v.Translation().z, 3);
    }
}

TEST(TransformRotate, TurnsAboutTheOwnAxes) {
    // RotateZ after a quarter turn about x turns about the object's (tilted) z axis.
    Transform::Value v = Transform::Value::Identity();
    Transform::RotateX(v, 1.5707964f);
    // The x turn has put the y row at (0, 0, 1), so this mixes x and y into (cos 0.5, 0, sin 0.5).
    // A turn about the fixed z axis would give (cos 0.5, sin 0.5, 0).
    Transform::RotateZ(v, 0.5f);
    Karnwick::Testing::ExpectRotation(v);
    ExpectVecNear(v.Axis(2), {0, -1, 0}, 2e-7f);
    ExpectVecNear(v.Axis(0), {std::cos(0.5f), 0, std::sin(0.5f)}, 1e-6f);
}

TEST(RotationAboutPoint, FixesThePointAndTurnsAroundIt) {
    Matrix4 m;
    RotationAboutPoint(m, {1, 0, 0}, {0, 0, 3}, 1.5707964f);
    const auto apply = [&m](Vec3 v) {
        return Vec3{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
                    v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
                    v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2]};
    };
    ExpectVecNear(apply({1, 0, 0}), {1, 0, 0}, 1e-6f);
    // The offset from the point is (1, 0, 0); a quarter turn makes it (0, 1, 0), and adding the
    // point back gives (1, 1, 0).
    ExpectVecNear(apply({2, 0, 0}), {1, 1, 0}, 1e-6f);
    ExpectVecNear(apply({1, 1, 5}), {0, 0, 5}, 1e-6f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.m[i][3], 0);
    EXPECT_EQ(m.m[3][3], 1);

    // A general axis: the rotation part is orthonormal and leaves the axis itself fixed.
    RotationAboutPoint(m, {3, -1, 2}, {1, 2, 2}, 0.8f);
    ExpectVecNear(apply({3, -1, 2}), {3, -1, 2}, 1e-5f);
    // (4, 1, 4) is the point plus the axis (1, 2, 2), so two fixed points pin the whole line.
    ExpectVecNear(apply({4, 1, 4}), {4, 1, 4}, 1e-5f);
}

} // namespace
