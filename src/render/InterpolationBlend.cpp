/*
 * Computes the transform drawn between two step states. Copies come first: a fraction at or past
 * either end, or equal inputs, returns one input without touching the cache. Then a result cached
 * for the same fraction is reused, and only after that are the rotations tested and blended. The
 * cache doesn't record which pair filled it, so its owner must clear rotationTested whenever
 * previous or current changes.
 */
#include "render/InterpolationBlend.h"

#include <cmath>
#include <cstring>

namespace Engine::Render::Interpolation {

namespace {

bool AllFinite(const Math::Transform::Value& value) {
    for (const auto& row : value.m)
        for (float x : row)
            if (!std::isfinite(x))
                return false;
    return true;
}

// Without the scale flag the scale counts as 1, whatever the fourth column holds.
Math::Vec3 ScaleOf(const World::TransformValue& value) {
    return value.flags.hasScale ? value.matrix.Scale() : Math::Vec3{1, 1, 1};
}

float Lerp(float x, float y, float a) {
    return x + (y - x) * a;
}

} // namespace

bool IsOrthonormalRotation(const Math::Transform::Value& value) {
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            // For i equal to j this is the squared row length, so the length itself may be off by
            // only about 0.001: 1.0005 gives 1.001 and passes, 1.002 gives 1.004 and fails.
            const float dot =
                value.m[i][0] * value.m[j][0] + value.m[i][1] * value.m[j][1] + value.m[i][2] * value.m[j][2];
            const float expected = i == j ? 1.0f : 0.0f;
            if (!std::isfinite(dot) || std::fabs(dot - expected) > 0.002f)
                return false;
        }
    const auto& m = value.m;
    const float determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                              m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // A mirrored basis passes all the dot tests but has determinant -1, and no rotation arc
    // reaches it.
    return determinant > 0.0f;
}

void BlendTransforms(World::TransformValue& out, const World::TransformValue& previous,
                     const World::TransformValue& current, float fraction, BlendCache* cache) {
    // NaN compares false with everything, so without the finite test it would slip past both end
    // checks into the blend.
    if (!std::isfinite(fraction) || fraction >= 1.0f || World::SameMatrixAndFlags(previous, current)) {
        out = current;
        return;
    }
    if (fraction <= 0.0f) {
        out = previous;
        return;
    }
    if (cache && cache->rotationTested && cache->resultValid && cache->alpha == fraction) {
        out = cache->result;
        return;
    }
    BlendCache local;
    BlendCache& c = cache ? *cache : local;
    if (!c.rotationTested) {
        // Drops quaternions left from an earlier pair before the slerp can reuse them.
        c.rotations.valid = false;
        c.useSlerp = IsOrthonormalRotation(previous.matrix) && IsOrthonormalRotation(current.matrix);
        c.rotationTested = true;
    }

    World::TransformValue blend;
    if (c.useSlerp) {
        Math::SlerpRotation(blend.matrix, previous.matrix, current.matrix, fraction, &c.rotations);
    } else {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                blend.matrix.m[row][column] =
                    Lerp(previous.matrix.m[row][column], current.matrix.m[row][column], fraction);
    }
    // One scaled side is enough: from no scale to 3 at fraction 0.25 gives 1.5.
    const bool scaled = previous.flags.hasScale || current.flags.hasScale;
    const Math::Vec3 from = ScaleOf(previous);
    const Math::Vec3 to = ScaleOf(current);
    blend.matrix.m[0][3] = scaled ? Lerp(from.x, to.x, fraction) : 0.0f;
    blend.matrix.m[1][3] = scaled ? Lerp(from.y, to.y, fraction) : 0.0f;
    blend.matrix.m[2][3] = scaled ? Lerp(from.z, to.z, fraction) : 0.0f;
    for (int column = 0; column < 3; ++column)
        blend.matrix.m[3][column] = Lerp(previous.matrix.m[3][column], current.matrix.m[3][column], fraction);
    blend.matrix.m[3][3] = 1.0f;
    blend.flags.hasTranslation = 1;
    blend.flags.hasRotation = 1;
    blend.flags.hasScale = scaled ? 1 : 0;

    // The fallback to current is cached as well, so a repeat at this fraction returns it directly.
    out = AllFinite(blend.matrix) ? blend : current;
    if (cache) {
        cache->result = out;
        cache->alpha = fraction;
        cache->resultValid = true;
    }
}

} // namespace Engine::Render::Interpolation
