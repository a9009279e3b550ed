#include "core/math/FastTrig.h"

#include <cmath>

namespace Engine::Math {
namespace {

// x - n * 2pi with n = x / 2pi rounded half away from zero.
float Reduce(float x) {
    const float n = std::round(x * 0.15915494f);
    return x - n * 6.2831855f;
}

} // namespace

float FastSin(float x) {
    x = Reduce(x);
    if (x > 1.5707964f)
        x = 3.1415927f - x;
    else if (x < -1.5707964f)
        x = -3.1415927f - x;
    const float a = x * x;
    return (((((2.7525562e-6f - a * 2.3889859e-8f) * a - 0.00019840874f) * a + 0.008333331f) * a -
             0.16666667f) *
                a +
            1.0f) *
           x;
}

float FastCos(float x) {
    x = Reduce(x);
    float sign = 1.0f;
    if (x > 1.5707964f) {
        x = 3.1415927f - x;
        sign = -1.0f;
    } else if (x < -1.5707964f) {
        x = -3.1415927f - x;
        sign = -1.0f;
    }
    const float a = x * x;
    return sign *
           (((((2.4760495e-5f - a * 2.6051615e-7f) * a - 0.0013888378f) * a + 0.041666638f) * a - 0.5f) * a +
            1.0f);
}

} // namespace Engine::Math
