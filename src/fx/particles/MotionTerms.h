// Terms of a particle's motion step that the one-particle step (StepOperations.cpp) and the batched step
// (MotionBatch.cpp) share, so both give the same bits.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)

// The flutter angle of four particles from their phase times and periods: the single-precision operations
// of the one-particle angle in the same order (the truncation as TruncFloat makes it), so the same bits.
// Returns the lanes whose period is positive and finite and whose phase time is finite; the others' angle
// is 0.
inline __m128 FlutterAngleFour(__m128 time, __m128 period, __m128& angle) {
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 valid = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(period, _mm_setzero_ps()),
                                               _mm_cmplt_ps(_mm_and_ps(period, magnitude), infinity)),
                                    _mm_cmplt_ps(_mm_and_ps(time, magnitude), infinity));
    const __m128 quotient = _mm_div_ps(time, period);
    const __m128 truncated =
        _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(quotient)), _mm_andnot_ps(magnitude, quotient));
    const __m128 small = _mm_cmplt_ps(_mm_and_ps(quotient, magnitude), _mm_set1_ps(8388608.0f));
    const __m128 turns = _mm_or_ps(_mm_and_ps(small, truncated), _mm_andnot_ps(small, quotient));
    const __m128 wrapped = _mm_sub_ps(time, _mm_mul_ps(turns, period));
    angle = _mm_and_ps(valid, _mm_mul_ps(_mm_div_ps(wrapped, period), _mm_set1_ps(6.2831855f)));
    return valid;
}

#endif

} // namespace Engine::FX::Particles::MotionTerms
