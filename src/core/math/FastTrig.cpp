#include "core/math/FastTrig.h"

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
    FoldedAngle f{angle - static_cast<float>(q) * 6.2831855f, 1.0f};
    if (f.y > 1.5707964f) {
        f.y = 3.1415927f - f.y;
        f.sign = -1.0f;
    } else if (f.y < -1.5707964f) {
        f.y = -3.1415927f - f.y;
        f.sign = -1.0f;
    }
    return f;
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

} // namespace Engine::Math
