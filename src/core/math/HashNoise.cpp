/*
 * Hashes integers to fractions, smooths them over their neighbours and blends linearly between
 * integer positions.
 */
#include "core/math/HashNoise.h"

#include <cmath>

namespace Engine::Math {
namespace {

double HashRaw(std::uint32_t k) {
    return 1.0 - static_cast<double>(NoiseHash(k ^ (k << 13))) / 1073741824.0;
}

} // namespace

float SmoothNoise1D(std::uint32_t a) {
    return static_cast<float>(HashRaw(a) / 2.0 + HashRaw(a - 1) / 4.0 + HashRaw(a + 1) / 4.0);
}

float InterpolatedNoise1D(float x) {
    if (!std::isfinite(x))
        return 0.0f;
    const double floor = std::floor(static_cast<double>(x));
    // The signed 64-bit step lets negative positions wrap: x = -0.25 gives i = 0xFFFFFFFF and f =
    // 0.75, and i + 1 wraps to 0.
    const auto i = static_cast<std::uint32_t>(static_cast<std::int64_t>(floor));
    const double f = static_cast<double>(x) - floor;
    return static_cast<float>(SmoothNoise1D(i) * (1.0 - f) + SmoothNoise1D(i + 1) * f);
}

} // namespace Engine::Math
