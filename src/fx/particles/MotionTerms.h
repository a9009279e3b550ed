// Terms of a particle's motion step that the one-particle step (StepOperations.cpp) and the batched step
// (MotionBatch.cpp) share, so both give the same bits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace Engine::FX::Particles::MotionTerms {

inline constexpr float PushStep = 0.00013888611f; // 1/7200
inline constexpr float WindStep = 0.008333f;

// v / 255 for every variation byte, rounded as the division rounds it.
inline constexpr std::array<float, 256> VariationFractions = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[static_cast<std::size_t>(v)] = static_cast<float>(v) / 255.0f;
    return table;
}();

// The external force's z after a fluttering particle with flutter sine s: ((s >= 0 ? 1 : -1) - s) x z,
// negated when -0.65 < s < 0 or s > 0.65. The sign and the band are chosen without a branch, as they change
// from one particle to the next.
inline float FlutteredForceZ(float s, float z) {
    const float scaled = ((s >= 0.0f ? 1.0f : -1.0f) - s) * z;
    const std::uint32_t negate = (s > -0.65f && s < 0.0f) || s > 0.65f ? 0x80000000u : 0u;
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(scaled) ^ negate);
}

} // namespace Engine::FX::Particles::MotionTerms
