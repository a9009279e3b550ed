// Helpers of the math tests: building transforms and comparing rows with a tolerance.
#pragma once

#include "core/math/Transform.h"
#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Karnwick::Testing {

inline constexpr float Pi = 3.14159265358979f;

// The rotation about z by angle (x row (c, s, 0)), built from exact trigonometry.
inline Engine::Math::Transform::Value RotationZ(float angle) {
    Engine::Math::Transform::Value v = Engine::Math::Transform::Value::Identity();
    const float c = std::cos(angle), s = std::sin(angle);
    v.SetAxis(0, {c, s, 0});
    v.SetAxis(1, {-s, c, 0});
    return v;
}

// The rotation about the unit axis (x, y, z) by angle in the row convention (Rodrigues).
inline Engine::Math::Transform::Value RotationAbout(Engine::Math::Vec3 n, float angle) {
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = {n.x / len, n.y / len, n.z / len};
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Engine::Math::Transform::Value v = Engine::Math::Transform::Value::Identity();
    v.SetAxis(0, {c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y});
    v.SetAxis(1, {t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x});
    v.SetAxis(2, {t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z});
    return v;
}

inline void ExpectVecNear(const Engine::Math::Vec3& actual, const Engine::Math::Vec3& expected,
                          float tolerance) {
    ExpectNear(actual, expected, "", tolerance);
}

// The nine axis components.
inline void ExpectAxesNear(const Engine::Math::Transform::Value& actual,
                           const Engine::Math::Transform::Value& expected, float tolerance) {
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(actual.m[i][k], expected.m[i][k], tolerance) << "row " << i << " column " << k;
}

// Unit rows, mutually orthogonal, right-handed.
inline void ExpectRotation(const Engine::Math::Transform::Value& v, float tolerance = 1e-5f) {
    const auto x = v.Axis(0), y = v.Axis(1), z = v.Axis(2);
    EXPECT_NEAR(Engine::Math::Dot(x, x), 1, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(y, y), 1, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(z, z), 1, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(x, y), 0, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(y, z), 0, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(z, x), 0, tolerance);
    EXPECT_NEAR(Engine::Math::Dot(Engine::Math::Cross(x, y), z), 1, tolerance);
}

} // namespace Karnwick::Testing
