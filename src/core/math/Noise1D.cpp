/*
 * Evaluates one-dimensional gradient noise from the shared table, checking the input, the range of
 * the integer conversion and the result, and returning an invalid sample when a check fails.
 */
#include "core/math/Noise1D.h"

#include "core/math/Noise.h"

#include <cmath>
#include <cstdint>

namespace Engine::Math {

NoiseSample Noise1D(double x) {
    if (!std::isfinite(x))
        return {};
    const float y = static_cast<float>(x + 4096.0);
    if (!(y >= -9223372036854775808.0f && y < 9223372036854775808.0f))
        return {};
    const NoiseTable& table = GlobalNoiseTable();
    const std::int64_t a = static_cast<std::int64_t>(y);
    const float f = y - static_cast<float>(a);
    // The remainder takes the sign of i, so 256 is added before the second one: -1 becomes 255.
    const auto index = [](std::int64_t i) { return static_cast<std::size_t>(((i % 256) + 256) % 256); };
    const float g0 = table.gradient1[table.permutation[index(a)]];
    const float g1 = table.gradient1[table.permutation[index(a + 1)]];
    const float d0 = f * g0;
    const float d1 = (f - 1.0f) * g1;
    const float value = d0 + (d1 - d0) * (3.0f - 2.0f * f) * f * f;
    if (!std::isfinite(value))
        return {};
    return {value, true};
}

} // namespace Engine::Math
