/*
 * Builds script effects word by word: MakeWorldTextEffect fills the type, the line and the
 * character range, and EachWorldTextEffect adds the words that differ by type, colours as plain
 * integers and amounts through SetEffectFloat.
 */
#include "support/WorldTextEffects.h"

#include <bit>
#include <numbers>

namespace Karnwick::Testing {

WorldTextEffect MakeWorldTextEffect(std::uint32_t type, std::uint32_t line) {
    WorldTextEffect e;
    e.words[0] = type;
    e.words[2] = line;
    e.words[3] = 0;
    e.words[4] = 2;
    return e;
}

void SetEffectFloat(WorldTextEffect& e, int word, float value) {
    // The words are integers, so the float's bit pattern is kept: 1.0f is stored as 0x3F800000,
    // where a conversion would store 1.
    e.words[word] = std::bit_cast<std::uint32_t>(value);
}

std::vector<WorldTextEffect> EachWorldTextEffect(float waveAmount, float shakeAmount) {
    constexpr std::uint32_t Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu;
    WorldTextEffect colour = MakeWorldTextEffect(4, 0);
    colour.words[8] = Red;
    colour.words[9] = Blue;
    WorldTextEffect pulse = MakeWorldTextEffect(2, 1);
    pulse.words[8] = Red;
    pulse.words[9] = Green;
    WorldTextEffect fade = MakeWorldTextEffect(1, 2);
    SetEffectFloat(fade, 6, 1.0f);
    SetEffectFloat(fade, 7, 1.0f);
    WorldTextEffect gradient = MakeWorldTextEffect(3, 3);
    gradient.words[8] = gradient.words[9] = Red;
    gradient.words[10] = gradient.words[11] = Blue;
    WorldTextEffect wave = MakeWorldTextEffect(5, 4);
    SetEffectFloat(wave, 6, 1.0f);
    SetEffectFloat(wave, 12, waveAmount);
    SetEffectFloat(wave, 13, std::numbers::pi_v<float> / 2.0f);
    SetEffectFloat(wave, 14, 0.0f);
    WorldTextEffect shake = MakeWorldTextEffect(6, 5);
    SetEffectFloat(shake, 6, 1.0f);
    SetEffectFloat(shake, 15, shakeAmount);
    SetEffectFloat(shake, 16, 0.0f);
    // The index equals the line, not the type: the types run 4, 2, 1, 3, 5, 6.
    return {colour, pulse, fade, gradient, wave, shake};
}

} // namespace Karnwick::Testing
