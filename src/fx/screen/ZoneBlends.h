// The camera zones' screen-effect settings applied to the record: toward one zone by a fraction, or
// between two zones. Each blend works part by part (diffusion, burn, highlight, monochrome, brightness,
// smart blur and the third game's fog) and leaves a part alone while its effect is claimed. In the first
// game, which has no switches 25 to 27, a zone's burn, highlight or monochrome part throws the switches'
// range error "invalid bitset<N> position".
#pragma once

#include "fx/ZoneSettings.h"

#include <array>
#include <cstdint>

namespace Engine::FX::ScreenEffects {

using Rgb = std::array<std::uint8_t, 3>;

// trunc(v) modulo 256 (negative values wrap up by 256); 0 when v is not finite.
std::uint8_t ToByte(float v);
// Per channel ToByte(from x (1 - x) + to x x + 0.5).
Rgb BlendRgb(const Rgb& from, const Rgb& to, float x);
// ToByte of parameters 0..2 of an effect.
Rgb GetColourBytes(std::uint32_t effect);

// Colour diffusion as four bytes: switch-on, flag, first step, second step.
using DiffusionBytes = std::array<std::uint8_t, 4>;
// Switch-on and flag from the zone when x > 0.5, else from the current value; the steps blended.
DiffusionBytes BlendDiffusionBytes(const DiffusionBytes& current, const DiffusionBytes& zone, float x);
// Stores switch-on and flag as 0 or 1 and the step bytes as they are.
void ApplyDiffusionBytes(const DiffusionBytes& bytes);
// Moves the colour diffusion toward a zone's (or a boundary range's) bytes; nothing while claimed.
void BlendDiffusionTowardZone(const std::uint8_t (&zone)[4], float x);

// Moves the current parameters toward the zone's parts by x in [0, 1].
void BlendTowardZone(const ZoneSettings& zone, float x);
// Sets the parameters to the blend of two zones: x = 0 the source, 1 the destination.
void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x);

} // namespace Engine::FX::ScreenEffects
