// The screen-effect settings that camera zones carry, and the readers of the zone sections (modifier
// kinds 39, 40 and 41). Every reader is bounded by the section's end and fails (false) on a read past it
// or on a float that is infinite or not a number; a failed read leaves its output unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::FX::ScreenEffects {

// The effect parts a zone sets; a part whose present byte is 0 is absent.
struct ZoneSettings {
    // Colour burn (effect 25).
    std::uint8_t burn[3] = {};
    std::uint8_t burnPresent = 0;
    // Colour highlight (effect 26): red, green, blue, intensity.
    std::uint8_t highlight[4] = {};
    std::uint8_t highlightPresent = 0;
    // Colour diffusion (effect 21): switch-on, flag, first step, second step.
    std::uint8_t diffusion[4] = {};
    std::uint8_t diffusionPresent = 0;
    // Smart blur (effect 22).
    std::uint32_t smartBlur = 0;
    std::uint8_t smartBlurPresent = 0;
    // Monochrome (effect 27) in parameter order: blend amount, low, high, gamma, hue, saturation.
    float monochrome[6] = {};
    std::uint8_t monochromePresent = 0;
    // Brightness (effect 8).
    float brightness = 0.0f;
    std::uint8_t brightnessPresent = 0;
    // Fog (effect 33, third game).
    float fog[3] = {};
    std::uint8_t fogPresent = 0;
};

// The colour-diffusion record a boundary range drives: the four diffusion bytes and whether the range
// has them.
struct RangeEffect {
    std::uint8_t colour[4] = {};
    std::uint8_t enabled = 0;
};

// One of the two ranges of a kind-40 section: threshold, fade-in, fade-out and hold (seconds), then its
// effect.
struct ZoneBlendRecord {
    float threshold = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float hold = 0.0f;
    RangeEffect effect;
};

// The settings under flag word F, section version V and section kind (39 or 41).
bool ReadZoneSettings(ZoneSettings& out, std::uint32_t flags, std::uint32_t version, std::uint32_t kind,
                      int game, const std::uint8_t*& cursor, const std::uint8_t* end);
// A kind-39 section: version, flag word, settings, the portal count and keys. Every key is read; the
// first ten are kept.
bool ReadZoneListSection(ZoneSettings& settings, std::vector<std::uint32_t>& keys, int game,
                         const std::uint8_t*& cursor, const std::uint8_t* end);
// A kind-41 section: version, flag word, inner and outer radius, the target's key, settings.
bool ReadZoneLinkSection(ZoneSettings& settings, float& inner, float& outer, std::uint32_t& key, int game,
                         const std::uint8_t*& cursor, const std::uint8_t* end);
// One range of a kind-40 section of version V.
bool ReadZoneBlendRecord(ZoneBlendRecord& out, std::uint32_t version, int game, const std::uint8_t*& cursor,
                         const std::uint8_t* end);

inline constexpr std::size_t MaxZonePortals = 10;

} // namespace Engine::FX::ScreenEffects
