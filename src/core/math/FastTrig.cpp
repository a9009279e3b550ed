#include "core/math/FastTrig.h"

#include "core/math/FastSinLanes.h"

#include <cmath>
#include <cstdint>

namespace Engine::Math {
namespace {

struct FoldedAngle {
    float y = 0.0f;    // in -pi/2..pi/2
    float sign = 1.0f; // of the cosine: -1 when the angle was folded
};

FoldedAngle Fold(float angle) {
    // Whole turns truncated towards zero after adding one half away from zero; out-of-range values (and
    // NaN) give the integer indefinite value as the x86 conversion does, instead of undefined behaviour.
    const float turns = angle * 0.15915494f + (angle >= 0.0f ? 0.5f : -0.5f);
    const std::int32_t q =
        (turns > -2147483648.0f && turns < 2147483648.0f) ? static_cast<std::int32_t>(turns) : INT32_MIN;
    const float y = angle - static_cast<float>(q) * 6.2831855f;
    // Beyond a quarter turn either way the angle folds about pi (or -pi); chosen without a branch, as the
    // side is as likely one way as the other.
    const bool folds = std::fabs(y) > 1.5707964f;
    const float folded = std::copysign(3.1415927f, y) - y;
    return {folds ? folded : y, folds ? -1.0f : 1.0f};
}

// Horner steps in the order written, so the float results are the same everywhere.
float SinePolynomial(float y) {
    const float y2 = y * y;
    float odd = -2.3889859e-08f * y2 + 2.7525562e-06f;
    odd = odd * y2 - 0.00019840874f;
    odd = odd * y2 + 0.008333331f;
    odd = odd * y2 - 0.16666667f;
    odd = odd * y2 + 1.0f;
    return odd * y;
}

float CosinePolynomial(float y) {
    const float y2 = y * y;
    float even = -2.6051615e-07f * y2 + 2.4760495e-05f;
    even = even * y2 - 0.0013888378f;
    even = even * y2 + 0.041666638f;
    even = even * y2 - 0.5f;
    return even * y2 + 1.0f;
}

} // namespace

float FastSin(float x) {
    return SinePolynomial(Fold(x).y);
}

float FastCos(float x) {
    const FoldedAngle f = Fold(x);
    return f.sign * CosinePolynomial(f.y);
}

void SinCos(float& sine, float& cosine, float angle) {
    const FoldedAngle f = Fold(angle);
    sine = SinePolynomial(f.y);
    cosine = f.sign * CosinePolynomial(f.y);
}

#if defined(__SSE2__)

void FastSinMany(const float* angles, float* sines, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(sines + i, FastSinLanes(_mm_loadu_ps(angles + i)));
    for (; i < n; ++i)
        sines[i] = FastSin(angles[i]);
}

#else

void FastSinMany(const float* angles, float* sines, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        sines[i] = FastSin(angles[i]);
}

#endif

} // namespace Engine::Math
