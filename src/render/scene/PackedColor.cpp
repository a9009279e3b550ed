#include "render/scene/PackedColor.h"

#include <bit>

namespace Engine::Render {

std::uint32_t BlendPackedColor(std::uint32_t a, std::uint32_t b, float x) {
    if (x >= 0.98f)
        return b;
    if (x <= 0.02f)
        return a;
    // Adding 1.5 x 2^15 leaves x x 256, rounded, in the low mantissa bits.
    const std::uint32_t w = std::bit_cast<std::uint32_t>(x + 49152.0f) & 0xFFu;
    std::uint32_t sum = 0;
    for (int k = 7; k >= 1; --k) {
        const std::uint32_t mask = (0xFFu >> (8 - k)) * 0x01010101u;
        sum += (((w >> k) & 1u) ? b : a) >> (8 - k) & mask;
    }
    return sum;
}

} // namespace Engine::Render
