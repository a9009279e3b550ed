// Placements for the world's tests: transforms with a rotation about an axis, a translation and a
// uniform scale, with the flags the engine keeps beside them, and their comparison.
#pragma once

#include "core/math/Transform.h"
#include "world/objects/TransformValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace Karnwick::Testing {

// Rotation by angle (radians) about the axis (any length), then the translation; a scale other than 1
// is stored in the rows' scale slots with the scale flag.
inline Engine::World::TransformValue Placement(Engine::Math::Vec3 axis, float angle,
                                               Engine::Math::Vec3 translation, float scale = 1.0f) {
    Engine::World::TransformValue value;
    Engine::Math::Transform::Value& m = value.matrix;
    const float length = Engine::Math::Length3(axis);
    const Engine::Math::Vec3 n = length > 0 ? axis * (1.0f / length) : Engine::Math::Vec3{0, 0, 1};
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    m.SetAxis(0, {c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y});
    m.SetAxis(1, {t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x});
    m.SetAxis(2, {t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z});
    m.SetTranslation(translation);
    value.flags.hasRotation = angle != 0.0f ? 1 : 0;
    value.flags.hasTranslation = (translation.x != 0 || translation.y != 0 || translation.z != 0) ? 1 : 0;
    Engine::Math::Transform::SetScale(m, value.flags, {scale, scale, scale});
    return value;
}

// Where the transform takes a point.
inline Engine::Math::Vec3 Apply(const Engine::World::TransformValue& value, Engine::Math::Vec3 point) {
    Engine::Math::Vec3 out;
    Engine::Math::Transform::TransformPoint(out, value.matrix, value.flags, point);
    return out;
}

// The same sixteen floats, bit for bit.
inline bool SameMatrix(const Engine::World::TransformValue& a, const Engine::World::TransformValue& b) {
    return std::memcmp(&a.matrix, &b.matrix, sizeof a.matrix) == 0;
}

// Two transforms that move points alike: the origin and the three unit points land within tolerance.
inline void ExpectSamePlacement(const Engine::World::TransformValue& actual,
                                const Engine::World::TransformValue& expected, float tolerance = 1e-4f) {
    const Engine::Math::Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const Engine::Math::Vec3& p : points) {
        const Engine::Math::Vec3 a = Apply(actual, p), e = Apply(expected, p);
        EXPECT_NEAR(a.x, e.x, tolerance) << "point " << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(a.y, e.y, tolerance) << "point " << p.x << " " << p.y << " " << p.z;
        EXPECT_NEAR(a.z, e.z, tolerance) << "point " << p.x << " " << p.y << " " << p.z;
    }
}

} // namespace Karnwick::Testing
