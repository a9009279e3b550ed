// The monochrome tint's colour table: 256 lightness levels mapped through the low and high levels and
// the gamma, each coloured with the tint's hue and saturation.
#pragma once

#include <cstdint>

namespace Engine::FX::ScreenEffects {

// Rebuilds the table of the current record from its parameters and increments its change counter.
void RebuildMonochromeTable();
// A lightness (0..255) with a hue in degrees and a saturation in percent as 0x00RRGGBB, computed in
// 1.15 fixed point.
std::uint32_t HslToRgb(std::uint8_t lightness, float hue, float saturation);

} // namespace Engine::FX::ScreenEffects
