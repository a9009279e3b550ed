// One-dimensional value noise from an integer hash, for wobbles and gusts.
#pragma once

#include <cstdint>

namespace Engine::Math {

// The integer hash: (n * (n * n * 15731 + 789221) - 771171059) & 0x7fffffff on wrapping 32-bit integers.
inline std::uint32_t NoiseHash(std::uint32_t n) {
    return (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7fffffffu;
}

// The hash of a at a, blended a quarter each with its two neighbours; in (-1, 1].
float SmoothNoise1D(std::uint32_t a);
// SmoothNoise1D blended linearly between floor(x) and floor(x) + 1; 0 for a non-finite x.
float InterpolatedNoise1D(float x);

} // namespace Engine::Math
