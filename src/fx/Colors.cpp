#include "fx/Colors.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace Engine::FX {

// Adding 1.5 x 2^15 leaves x rounded to 1/256 in the low eight mantissa bits: bit 7 is worth 1/2, bit 0
// 1/256. Defined for every float (a NaN gives some bit pattern, never a trap).
std::uint32_t FactorBits(float x) {
    return std::bit_cast<std::uint32_t>(x + 49152.0f) & 0xFFu;
}

namespace {

// The mask that keeps each byte's own bits after a shift right by s (1 to 7).
constexpr std::uint32_t ShiftMask[8] = {0xFFFFFFFFu, 0x7F7F7F7Fu, 0x3F3F3F3Fu, 0x1F1F1F1Fu,
                                        0x0F0F0F0Fu, 0x07070707u, 0x03030303u, 0x01010101u};

constexpr std::int64_t One = 32768; // 1.0 in the desaturation's fixed point

std::uint32_t FixedToByte(std::int64_t v) {
    return static_cast<std::uint32_t>((v * 255 + 16384) >> 15) & 0xFFu;
}

} // namespace

std::uint32_t ScaleColor(std::uint32_t c, float x) {
    if (x >= 0.98f)
        return c;
    if (x <= 0.02f)
        return 0;
    const std::uint32_t bits = FactorBits(x);
    std::uint32_t sum = 0;
    // Bits 7 down to 3 only: the result is c times x truncated to 1/32.
    for (int shift = 1; shift <= 5; ++shift)
        if (bits & (0x100u >> shift))
            sum += (c >> shift) & ShiftMask[shift];
    return sum;
}

std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float x) {
    if (x >= 0.98f)
        return b;
    if (x <= 0.02f)
        return a;
    const std::uint32_t bits = FactorBits(x);
    std::uint32_t sum = 0;
    for (int shift = 1; shift <= 7; ++shift) {
        const std::uint32_t from = (bits & (0x100u >> shift)) ? b : a;
        sum += (from >> shift) & ShiftMask[shift];
    }
    return sum;
}

std::uint32_t DesaturateColor(std::uint32_t c) {
    const std::int64_t r = (c >> 16) & 0xFF;
    const std::int64_t g = (c >> 8) & 0xFF;
    const std::int64_t b = c & 0xFF;
    const std::int64_t high = std::max({r, g, b});
    const std::int64_t low = std::min({r, g, b});
    const std::int64_t lightness = ((high + low) * One) / 510;
    std::int64_t saturation = 10485;
    if (lightness > 16383)
        saturation = (343572480 - lightness * 10485) >> 14;
    const std::int64_t m2 = lightness <= 16384 ? ((saturation + One) * lightness) >> 15
                                               : saturation + lightness - ((saturation * lightness) >> 15);
    if (m2 < 1)
        return 0;
    const std::int64_t m1 = 2 * lightness - m2;
    std::int64_t d = (m2 - m1) * One;
    d = (d - d % m2) >> 15;
    const std::int64_t mid = ((d * 19660) >> 15) + m1;
    return (FixedToByte(m2) << 16) | (FixedToByte(m1) << 8) | FixedToByte(mid);
}

} // namespace Engine::FX
