/*
 * Holds the overlay's slot, colour, fade and pulse phase, and turns them into two packed colours
 * per frame. SetParameter changes one setting by kind; Advance then applies the elapsed time,
 * first to the fade and then to the phase, and returns an output whose valid byte stays 0 when
 * nothing is to be drawn.
 */
#include "render/PulsingOverlay.h"

#include "core/math/Conversions.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render {

std::int64_t PulsingOverlay::SetParameter(int kind, float value) {
    switch (kind) {
    case 0: {
        // 16744512 (0x00FF8040) stores 0x40, 0x80, 0xFF and 0 and returns 255. The fourth byte is
        // the fade marker of kind 2, so a colour set later overwrites it.
        const std::uint32_t packed = Math::TruncateToUInt32(value);
        for (int i = 0; i < 4; ++i)
            colour[i] = static_cast<std::uint8_t>(packed >> (8 * i));
        return (packed >> 16) & 0xFFu;
    }
    case 1: {
        if (!Math::FitsInt64(value)) {
            active = 1;
            slot = 0;
            fadeLevel = 0.0f;
            return 0;
        }
        const std::int64_t t = Math::TruncateToInt64(value);
        // The low 32 bits decide: -1 changes nothing but is still returned.
        if (static_cast<std::int32_t>(t) >= 0) {
            active = 1;
            slot = static_cast<std::int32_t>(t);
            fadeLevel = 0.0f;
        }
        return t;
    }
    case 2:
        // A zero time gives an infinite speed, which Advance turns into level 1 and speed 0 on the
        // first frame with elapsed time.
        fadeSpeed = std::isnan(value) ? 0.0f : 255.0f / value;
        colour[3] = fadeSpeed < 0.0f ? 0xFF : 0;
        return colour[3];
    default:
        return 0;
    }
}

// One frame of the overlay: the fade level moves by its speed, the phase runs on, and the two colours
// come from the phase's step in a cycle of 37 steps of 1/60 s.
PulsingOverlay::Output PulsingOverlay::Advance(std::int64_t elapsedMicroseconds) {
    if (!active)
        return {};
    const std::int64_t dt = std::clamp<std::int64_t>(elapsedMicroseconds, 0, 66000);
    if (slot >= 700)
        slot = -1;
    if (fadeSpeed != 0.0f && dt != 0) {
        fadeLevel += fadeSpeed * static_cast<float>(dt) * 60.0f / 1000000.0f;
        if (fadeLevel < 0.0f) {
            slot = -1;
            return {};
        }
        if (fadeLevel > 1.0f) {
            fadeLevel = 1.0f;
            fadeSpeed = 0.0f;
        }
    }
    // The fade-direction byte plus the speed, truncated, below zero: faded out for good.
    if (static_cast<float>(colour[3]) + fadeSpeed <= -1.0f) {
        active = 0;
        fadeSpeed = 0.0f;
        slot = -1;
        return {};
    }
    // A frame of 16,667 microseconds adds 1,000,020, about one step; the remainder carries over.
    phase = static_cast<std::uint32_t>((static_cast<std::uint64_t>(dt) * 60u + phase) % 37000000u);
    const int step = static_cast<int>(phase / 1000000u);
    const float s = static_cast<float>(step);
    // Falls to 0 at step 18 and rises again: steps 9 and 27 both give 128.
    std::int32_t b =
        static_cast<std::int32_t>(step < 18 ? 256.0f - 512.0f * s / 36.0f : 512.0f * s / 36.0f - 256.0f);
    if (fadeLevel == 1.0f && fadeSpeed > 0.0f)
        b = 0;
    std::int32_t a = 0;
    // Nonzero only around the wrap of the cycle: steps 3 and 33 give 192, steps 36 and 0 both 128.
    if (step < 6)
        a = static_cast<std::int32_t>(768.0f * s / 36.0f + 128.0f);
    else if (step >= 30)
        a = static_cast<std::int32_t>(896.0f - 768.0f * s / 36.0f);
    if (slot < 0)
        return {};
    const std::uint32_t rgb =
        static_cast<std::uint32_t>(colour[2]) << 16 | static_cast<std::uint32_t>(colour[1]) << 8 | colour[0];
    Output out;
    out.slot = slot;
    out.colourA = (static_cast<std::uint32_t>(a) & 0xFFu) << 24 | rgb;
    out.colourB = (static_cast<std::uint32_t>(b) & 0xFFu) << 24 | rgb;
    out.valid = 1;
    return out;
}

} // namespace Engine::Render
