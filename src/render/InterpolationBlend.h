// The blend between an object's previous and current transform that drawing uses between fixed steps.
#pragma once

#include "core/math/Quaternion.h"
#include "world/objects/TransformValue.h"

namespace Engine::Render::Interpolation {

// What one blend remembers for the next frame of the same pair: whether both rotations were tested
// (and found orthonormal, so the blend turns along the arc), their quaternions, and the last result with
// its fraction.
struct BlendCache {
    Math::SlerpCache rotations;
    bool rotationTested = false;
    bool useSlerp = false;
    bool resultValid = false;
    float alpha = 0.0f;
    World::TransformValue result;
};

// Whether the three rotation rows are unit length and square to each other within 0.002 and keep
// handedness (positive determinant).
bool IsOrthonormalRotation(const Math::Transform::Value& value);

// out = the transform between previous (fraction 0) and current (fraction 1): current for a fraction of
// 1 or more, not finite, or when both are equal; previous for 0 or less; else rotation along the arc
// (or row by row when either rotation is not orthonormal), scale and translation lerped. A blend that
// is not finite gives current.
void BlendTransforms(World::TransformValue& out, const World::TransformValue& previous,
                     const World::TransformValue& current, float fraction, BlendCache* cache = nullptr);

} // namespace Engine::Render::Interpolation
