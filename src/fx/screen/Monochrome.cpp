/*
 * Builds a 256-entry colour table from the tint parameters in the current state. For each level,
 * RebuildMonochromeTable gets a lightness from LevelLightness and has HslToRgb colour it in
 * integer arithmetic; the change counter goes up once the table is complete.
 */
#include "fx/screen/Monochrome.h"

#include "core/math/Conversions.h"
#include "fx/screen/ScreenState.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::ScreenEffects {
namespace {

constexpr std::int64_t FixedOne = 32768; // 1.0 in 1.15 fixed point

// A fixed-point channel as a byte.
std::uint32_t ChannelByte(std::int64_t c) {
    // Adding 0x4000 rounds to nearest before the shift: 16384 (one half) gives 128, and 32768
    // gives 255. The clamp absorbs results outside the byte range.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>((c * 255 + 0x4000) >> 15, 0, 255));
}

// The lightness of level i between lo and hi with the gamma.
std::uint8_t LevelLightness(int i, int lo, int hi, float gamma) {
    if (i < lo)
        return 0;
    if (i > hi)
        return 255;
    // With lo 32, hi 192 and gamma 1, level 112 gives t = 0.5 and a lightness of 127.
    const float t = static_cast<float>(i - lo) / static_cast<float>(hi - lo);
    const float lightness = 255.0f * std::pow(t, 1.0f / gamma);
    if (!(lightness >= 0.0f)) // negative or not a number (lo = hi gives 0 / 0)
        return 0;
    return Math::TruncateToByte(std::min(255.0f, lightness));
}

} // namespace

std::uint32_t HslToRgb(std::uint8_t lightness, float hue, float saturation) {
    // One unit of 32768 is a 60 degree sector, so 50 degrees becomes 27306.
    const std::int64_t h = Math::TruncateToInt32(hue / 60.0f * 32768.0f);
    const std::int64_t s = Math::TruncateToInt32(saturation / 100.0f * 32768.0f);
    // Scales 0..255 to 0..32768 by multiply and shift: 255 gives exactly 32768, 128 gives 16448.
    const std::int64_t l = (static_cast<std::int64_t>(lightness) * 0x80808081LL) >> 24;
    std::int64_t m2 = 0;
    if (lightness < 128) {
        m2 = (l * (s + FixedOne)) >> 15;
    } else {
        const std::int64_t t = ((FixedOne - l) * s) / 16384;
        m2 = l + t - ((l * t) >> 15);
    }
    if (m2 <= 0)
        return 0;
    const std::int64_t m1 = 2 * l - m2;
    // 0x30000 is six sectors, a full turn. The bits above the low 15 select the sector and the low
    // 15 are the position within it.
    std::int64_t e = h % 0x30000;
    const std::int64_t f = e & 0x7FFF;
    const std::int64_t rise = m1 + ((f * (m2 - m1)) >> 15);
    const std::int64_t fall = m2 - ((f * (m2 - m1)) >> 15);
    // The remainder keeps the sign of h, so a negative hue is moved up by one turn. That is a
    // multiple of 0x8000, so the fraction taken earlier still holds: -30 degrees is -16384, with
    // fraction 16384, and ends in sector 5.
    if (e < 0)
        e += 0x30000;
    std::int64_t rgb[3] = {};
    switch (e >> 15) {
    case 0:
        rgb[0] = m2, rgb[1] = rise, rgb[2] = m1;
        break;
    case 1:
        rgb[0] = fall, rgb[1] = m2, rgb[2] = m1;
        break;
    case 2:
        rgb[0] = m1, rgb[1] = m2, rgb[2] = rise;
        break;
    case 3:
        rgb[0] = m1, rgb[1] = fall, rgb[2] = m2;
        break;
    case 4:
        rgb[0] = rise, rgb[1] = m1, rgb[2] = m2;
        break;
    default:
        rgb[0] = m2, rgb[1] = m1, rgb[2] = fall;
        break;
    }
    return ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[2]);
}

void RebuildMonochromeTable() {
    MonochromeBlock& block = CurrentState().monochrome;
    const float* p = block.parameters;
    // Parameters 1 to 5 are low level, high level, gamma, hue and saturation; parameter 0 takes no
    // part in the table.
    const int lo = Math::TruncateToByte(p[1]);
    const int hi = Math::TruncateToByte(p[2]);
    for (int i = 0; i < 256; ++i)
        block.table[i] = HslToRgb(LevelLightness(i, lo, hi, p[3]), p[4], p[5]);
    ++block.changeCounter;
}

} // namespace Engine::FX::ScreenEffects
