// The 3x4 placement of everything in a world: three axis rows, each with its axis's scale in the fourth
// float, and the translation row; three flags say which parts differ from the identity so that hot
// paths can skip work. Vectors are rows: p' = p * S * R + T.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::Math::Transform {

struct alignas(16) Value {
    // Rows 0..2: x, y, z axis with the axis's scale last (0 while the scale flag is clear).
    // Row 3: translation and h = 1.
    float m[4][4] = {};

    static constexpr Value Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }
    Vec3 Axis(int row) const { return {m[row][0], m[row][1], m[row][2]}; }
    void SetAxis(int row, const Vec3& v) {
        m[row][0] = v.x;
        m[row][1] = v.y;
        m[row][2] = v.z;
    }
    Vec3 Translation() const { return Axis(3); }
    void SetTranslation(const Vec3& t) { SetAxis(3, t); }
    Vec3 Scale() const { return {m[0][3], m[1][3], m[2][3]}; }
};

// Each 0 or 1.
struct Flags {
    std::uint8_t hasTranslation = 0;
    std::uint8_t hasRotation = 0;
    std::uint8_t hasScale = 0;

    friend bool operator==(const Flags&, const Flags&) = default;
};

// Computes the three flags anew and tidies the value: axis rows within 1e-4 of the identity become the
// exact identity, any other rotation is orthonormalised.
Flags Classify(Flags& flags, Value& value);
// A scale of (1, 1, 1) or (0, 0, 0) within 1e-4 per component clears the flag and stores zeros.
void SetScale(Value& value, Flags& flags, const Vec3& scale);

// The axis rows are the value's when the rotation or the scale flag is set, else the identity's.
void RotateVector(Vec3& out, const Value& value, const Flags& flags, const Vec3& v);
void RotateScaleVector(Vec3& out, const Value& value, const Flags& flags, const Vec3& v);
void TransformPoint(Vec3& out, const Value& value, const Flags& flags, const Vec3& p);
void TransformPointUnscaled(Vec3& out, const Value& value, const Flags& flags, const Vec3& p);
void InverseTransformPoint(Vec3& out, const Value& value, const Flags& flags, const Vec3& p);

// out = a then b. When neither input has the scale flag, both inputs' scale slots are set to 0 and
// their h to 1 in place. out may be a or b.
Flags Multiply(Flags& outFlags, Value& out, Value& a, const Flags& aFlags, Value& b, const Flags& bFlags);
// The same without touching the caller's inputs.
Flags MultiplyCopies(Flags& outFlags, Value& out, Value a, Flags aFlags, Value b, Flags bFlags);
// a then b as a fresh value, its flags in outFlags; the inputs stay as they are.
Value Product(const Value& a, const Flags& aFlags, const Value& b, const Flags& bFlags, Flags& outFlags);
// Only the 3x3 parts; writes out's nine axis components and its rotation flag.
void MultiplyRotation(Value& out, Flags& outFlags, const Value& a, const Flags& aFlags, const Value& b,
                      const Flags& bFlags);
// The transposed rotation with the inverted scale and the translation taken back; exact for uniform
// scales.
void Invert(const Value& value, const Flags& flags, Value& out, Flags& outFlags);

// Rebuild the rotation rows (scale slots and translation stay).
void Orthonormalize(Value& value);
void OrthonormalizeAroundAxis(Value& value, int axis);
// The negative y axis points along direction.
void LookAlong(Value& value, const Vec3& direction, const Vec3* up = nullptr);
// The z axis points along direction.
void LookAt(Value& value, const Vec3& direction, const Vec3* up = nullptr);

// Frames: the axis rows are the frame's axes (their scale slots stay), row 3 its position.
// Turns the frame so that its third axis points at point: x = normalise(y x d), z = normalise(d),
// y = z x x, with d = point - position.
void AimThirdAxisAt(Value& frame, const Vec3& point);
// Places the middle joint of a two-segment chain (upper length a from the root, lower length b to the
// end) so that the end can reach the target, bending towards the root frame's third axis, and aims the
// root at the middle joint and the middle joint at the target. A target out of reach puts the middle
// joint on the root-to-target line; a target at the root changes nothing.
void PlaceMiddleJoint(Value& root, const Value& target, float a, float b, Value& middle);

// The rotation (scaled when applyScale and the scale flag is set) without the translation.
void ToMatrix4(Matrix4& out, const Value& value, const Flags& flags, bool applyScale);
// The scaled rotation with the translation.
void ToScaledMatrix4(Matrix4& out, const Value& value, const Flags& flags);

} // namespace Engine::Math::Transform
