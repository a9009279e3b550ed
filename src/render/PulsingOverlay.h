// The third game's pulsing full-screen overlay (screen effect 34): an image faded in and out with a
// triangle-wave alpha. One process-wide instance, kept by the screen effects' state; the screen-effect
// frame pass advances it once per frame while it is active.
#pragma once

#include <cstdint>

namespace Engine::Render {

struct PulsingOverlay {
    struct Output {
        std::int32_t slot = -1;
        std::uint32_t colourA = 0;
        std::uint32_t colourB = 0; // both packed with alpha in the top byte
        std::uint8_t valid = 0;
    };

    std::uint8_t active = 0;
    std::int32_t slot = -1; // texture slot of the overlay image
    // Blue, green and red of a packed colour, then its top byte (also the fade-direction marker).
    std::uint8_t colour[4] = {};
    float fadeSpeed = 0.0f;
    float fadeLevel = 0.0f;  // 0 to 1
    std::uint32_t phase = 0; // microseconds times 60, modulo 37,000,000

    // Kind 0: the value's integer as the four colour bytes (low byte first); 1: the image's slot, which
    // also switches the overlay on at level 0 (a negative slot is ignored); 2: the fade time in seconds
    // (a negative one fades out). Returns the stored value as the games read it back.
    std::int64_t SetParameter(int kind, float value);
    // One frame of elapsed microseconds (clamped to 0..66,000). A valid output asks the caller to draw the
    // slot's image over the whole screen twice, with colour A and with colour B.
    Output Advance(std::int64_t elapsedMicroseconds);
};
static_assert(sizeof(PulsingOverlay) == 24);

} // namespace Engine::Render
