// Arithmetic on packed 32-bit colours (colour in bytes 0 to 2, alpha in byte 3), four bytes at once by
// shifts and masks, never carrying from one byte into the next. Palette effects, effect geometry,
// particles and the renderers share these.
#pragma once

#include <cstdint>

namespace Engine::FX {

// The blend factor x in 1/256 steps, rounded to the nearest, as the scale and the blend read it (bit 7 is
// worth 1/2); only the low eight bits, so 1 reads as 0. Defined for every float.
std::uint32_t FactorBits(float x);
// Every byte of c scaled by x, truncated to steps of 1/32: c itself from 0.98 up, 0 at 0.02 and below.
std::uint32_t ScaleColor(std::uint32_t c, float x);
// Every byte blended from a to b by x in steps of 1/128: b from 0.98 up, a at 0.02 and below.
std::uint32_t BlendColor(std::uint32_t a, std::uint32_t b, float x);
// A fixed-hue colour with the lightness and (scaled) saturation of c, in 15-bit fixed point; alpha 0.
std::uint32_t DesaturateColor(std::uint32_t c);

} // namespace Engine::FX
