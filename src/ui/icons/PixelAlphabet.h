// A small built-in pixel alphabet (5 x 7 cells) for the labels of the gamepad icons.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace Engine::Text {

inline constexpr int PixelGlyphWidth = 5;
inline constexpr int PixelGlyphHeight = 7;

// The rows of a character, top first, bit 4 the leftmost pixel; all zero for a character it lacks.
// It has the capital letters, the digits, "+" and "-".
std::array<std::uint8_t, PixelGlyphHeight> PixelGlyph(char c);

} // namespace Engine::Text
