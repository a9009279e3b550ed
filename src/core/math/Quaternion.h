// Unit quaternions of rotations, spherical interpolation between two rotations, and turning one
// direction towards another.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"

namespace Engine::Math {

// w is the scalar part.
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
};

// The quaternions of the two end rotations of an interpolation that a caller repeats; while valid,
// SlerpRotation ignores its A and B.
struct SlerpCache {
    Quaternion q0;
    Quaternion q1;
    bool valid = false;
};

// The unit quaternion of the value's 3x3 axis rows (largest-component method).
void QuaternionFromRotation(Quaternion& out, const Transform::Value& value);

// The rotation rows between A's and B's at fraction t (not clamped), along the shorter arc. Writes only
// out's nine axis components and zeros into its three scale slots.
void SlerpRotation(Transform::Value& out, const Transform::Value& a, const Transform::Value& b, float t,
                   SlerpCache* cache = nullptr);

// a turned towards b by the fraction t (clamped to 0..1) of the angle between them, its length
// interpolated from |a| to |b|. Opposite vectors turn about fallback when given.
void RotateTowards(Vec3& out, const Vec3& a, const Vec3& b, float t, const Vec3* fallback = nullptr);

} // namespace Engine::Math
