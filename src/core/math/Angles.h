// Scalar companions of the transform math (angles in radians, single precision) and the rotations of a
// transform about its own axes.
#pragma once

#include "core/math/FastTrig.h"
#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"

#include <cmath>

namespace Engine::Math {

inline float Cos(float x) {
    return std::cos(x);
}
inline float Sin(float x) {
    return std::sin(x);
}
inline float Log10(float x) {
    return std::log10(x);
}
inline float Pow(float x, float y) {
    return std::pow(x, y);
}

// The 4x4 matrix of a rotation by angle about normalize(axis) through point: v maps to (v - p) R + p.
void RotationAboutPoint(Matrix4& out, const Vec3& point, const Vec3& axis, float angle);

} // namespace Engine::Math

namespace Engine::Math::Transform {

// Turn the axis rows about the value's own x, y or z axis; only the nine axis components change.
void RotateX(Value& value, float angle);
void RotateY(Value& value, float angle);
void RotateZ(Value& value, float angle);

} // namespace Engine::Math::Transform
