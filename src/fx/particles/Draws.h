// The random draws of particle birth and stepping, from the calling thread's random state: each draw is
// one step of the state as a float in [0, 1]. The number and order of draws of every operation is part of
// its behaviour (a seeded run replays exactly).
#pragma once

#include "core/Random.h"

#include <cmath>
#include <cstdint>

namespace Engine::FX::Particles {

inline float DrawUnit() {
    return static_cast<float>(Core::Random()) / 32767.0f;
}

// a + r (b - a) with a fresh draw r.
inline float DrawBetween(float a, float b) {
    const float r = DrawUnit();
    return a + r * (b - a);
}

// trunc(x) as a 64-bit integer; 0 when x is not finite or lies outside the signed 64-bit range.
inline std::int64_t TruncToInt64(double x) {
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(x);
}

} // namespace Engine::FX::Particles
