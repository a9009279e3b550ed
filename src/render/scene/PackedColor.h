// Packed 8:8:8:8 colour helpers of the scene preparation.
#pragma once

#include <cstdint>

namespace Engine::Render {

// Red and blue exchanged (bits 0-7 and 16-23), green and alpha kept.
constexpr std::uint32_t SwapRedBlue(std::uint32_t c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// a towards b by x in 1/256 steps, each channel a sum of shifted halves (x >= 0.98 gives b, x <= 0.02
// gives a). Bit exact with the fog blend both renderers expect.
std::uint32_t BlendPackedColor(std::uint32_t a, std::uint32_t b, float x);

} // namespace Engine::Render
