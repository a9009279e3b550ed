/*
 * Turns gamma, contrast and brightness into 256 output levels and keeps one ramp for the whole
 * program. SetGammaRamp computes into a local array and hands it to StoreGammaRamp, which raises
 * the version only for a real change. A reader can therefore compare versions to learn whether it
 * must upload the ramp again.
 */
#include "render/GammaRamp.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render {
namespace {

GammaRamp current = GammaRamp::Identity();

} // namespace

GammaRamp GammaRamp::Identity() {
    GammaRamp ramp;
    for (std::uint32_t i = 0; i < 256; ++i)
        ramp.levels[i] = static_cast<std::uint16_t>(i * 257);
    return ramp;
}

void ComputeGammaRamp(std::array<std::uint16_t, 256>& out, float gamma, float contrast, float brightness) {
    gamma = std::clamp(gamma, 0.0f, 1.0f);
    contrast = std::clamp(contrast, 0.0f, 2.0f);
    brightness = std::clamp(brightness, 0.0f, 2.0f);
    // Needed as a case of its own: the curve below adds an offset even at brightness 1, so it
    // would not yield the identity.
    if (gamma == 1.0f && contrast == 1.0f && brightness == 1.0f) {
        out = GammaRamp::Identity().levels;
        return;
    }
    // Brightness 0 gives 0.88 and an offset near -30.7; 2 gives 1.12 and about +30.7. Exactly 1 is
    // moved to 1.01, an offset near 2.56.
    float g = brightness * 0.12f + 0.88f;
    if (g == 1.0f)
        g = 1.01f;
    const float offset = (g - 1.0f) * 256.0f;
    // Gamma 1 gives exponent 1, gamma 0 gives exponent 2, which darkens the middle levels.
    const float exponent = 1.0f / (gamma * 0.5f + 0.5f);
    const float slope = std::tan((contrast * 0.5f + 0.5f) * 0.7853982f);
    // These bounds mark the input levels the line through 128 covers. Contrast 0 has slope 0.414
    // and bounds 74 and 181, so levels up to 74 become 0 and those from 181 become 255.
    const auto high = static_cast<float>(std::trunc((static_cast<double>(slope) + 1.0) * 128.0));
    const auto low = static_cast<float>(std::trunc((1.0 - static_cast<double>(slope)) * 128.0));
    for (std::uint32_t i = 0; i < 256; ++i) {
        float u = std::pow(static_cast<float>(i) * 0.00390625f, exponent);
        if (u >= 1.0f)
            u = 1.0f;
        if (u < 0.0f)
            u = 0.0f;
        const auto level = static_cast<float>(static_cast<std::uint16_t>(static_cast<double>(u) * 256.0));
        float b;
        if (low < level && level < high)
            b = (level - 128.0f) / slope + 128.0f;
        else
            b = level < high ? 0.0f : 255.0f;
        // Scales 8-bit levels to 16 bits. The clamp must come before the cast, because a negative
        // offset can push the value below 0 and a positive one above 65535.
        const double d = std::trunc(static_cast<double>(b + offset) * 256.0);
        out[i] = static_cast<std::uint16_t>(std::clamp(d, 1.0, 65535.0));
    }
}

void SetGammaRamp(float gamma, float contrast, float brightness) {
    std::array<std::uint16_t, 256> levels{};
    ComputeGammaRamp(levels, gamma, contrast, brightness);
    StoreGammaRamp(levels);
}

const GammaRamp& CurrentGammaRamp() {
    return current;
}

void StoreGammaRamp(const std::array<std::uint16_t, 256>& levels) {
    if (levels == current.levels)
        return;
    current.levels = levels;
    ++current.version;
}

} // namespace Engine::Render
