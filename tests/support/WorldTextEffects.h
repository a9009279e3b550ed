// World-text script effects in the words the script natives write, for the pictures of both renderers:
// one running effect of each of the six types, each on its own line's first two characters.
#pragma once

#include "world/view/TextVisuals.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

using WorldTextEffect = Engine::World::TextVisual::ScriptEffect;

// A running effect of a type on line `line`'s first two characters.
WorldTextEffect MakeWorldTextEffect(std::uint32_t type, std::uint32_t line);
// Stores a float's bits in an effect word.
void SetEffectFloat(WorldTextEffect& e, int word, float value);

// Line 0 colour (colours red and blue), 1 pulse (red and green), 2 fade-out (words 6 and 7 at 1),
// 3 gradient (red over blue), 4 wave (`waveAmount` camera units, phase pi/2), 5 shake (`shakeAmount`
// camera units).
std::vector<WorldTextEffect> EachWorldTextEffect(float waveAmount, float shakeAmount);

} // namespace Karnwick::Testing
