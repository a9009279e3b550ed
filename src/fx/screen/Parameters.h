// Switching the full-screen effects by effect number and setting their parameters by (effect number,
// parameter index, value), with the games' rules per effect. An effect number at or beyond the game's
// switch count (25 in the first game, 31 in the others) throws std::out_of_range "invalid bitset<N>
// position", except the third game's effect 34; pairs without a meaning are ignored (read back as 0).
#pragma once

#include <cstdint>

namespace Engine::FX::ScreenEffects {

void SetSwitch(std::uint32_t effect, std::uint8_t on);
void SetParameter(std::uint32_t effect, std::uint32_t index, float value);
float GetParameter(std::uint32_t effect, std::uint32_t index);
// Whether the switch of an effect number within the game's count is on (the same range error beyond).
bool IsSwitchOn(std::uint32_t effect);
// Computes the colour highlight's derived values again from its colour and intensity.
void RecomputeHighlight();

} // namespace Engine::FX::ScreenEffects
