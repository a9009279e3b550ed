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

// Each particle's flutter group ((v & 0x70) / 112, v its variation byte (index x 37) modulo 256), read by
// its index modulo 256, rounded as the division rounds it.
inline constexpr std::array<float, 256> SpreadByIndex = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(((i * 37) & 0x70) >> 4) * 16.0f / 112.0f;
    return table;
}();

// VariationFractions and the flutter's choice of velocity y ((v & 0xF0) <= 0x80: all bits set) by index
// modulo 256.
inline constexpr std::array<float, 256> FractionByIndex = [] {
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = VariationFractions[static_cast<std::size_t>((i * 37) & 255)];
    return table;
}();
inline constexpr std::array<std::uint32_t, 256> AcrossYByIndex = [] {
    std::array<std::uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = ((i * 37) & 0xF0) <= 0x80 ? ~0u : 0u;
    return table;
}();

} // namespace Engine::FX::Particles::MotionTerms
