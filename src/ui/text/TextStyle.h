// How a text is drawn: its size and colours, the optional drop shadow, alignment, line spacing, action
// placeholders and the font. Sizes are canvas units of height (n / 480 for n virtual pixels).
#pragma once

#include <cstdint>

namespace Engine::UI {

struct TextStyle {
    float size = 0.045833334f; // the nominal line height (22/480)
    std::uint32_t colour = 0xFFFFFFFFu; // ARGB of the main pass
    std::uint8_t shadow = 0;             // draw the shadow pass first
    float opacity = 1.0f;                // multiplies the colour's alpha, with the draw context's opacity
    int alignment = 0;                   // 0 left, 1 centred, 2 right, per line around the origin's x
    int windowUnits = 0; // non-zero: origin and size are window-normalised already, not canvas units
    float shadowDx = 2.0f; // the shadow's offset in virtual pixels at size 0.05 (scaled with size / 0.05)
    float shadowDy = 2.0f;
    std::uint32_t shadowColour = 0xFF000000u;
    float lineSpacing = 0.0f; // distance between line tops; 0 or less means size
    std::uint8_t gameGlyphs = 0; // the text may hold action placeholders: expanded, drawn as gamepad icons
    std::uint8_t fontSelector = 0; // 0 the menu font set, 1 the tutorial font set

    // The distance between line tops.
    float LineStep() const { return lineSpacing > 0.0f ? lineSpacing : size; }
};

} // namespace Engine::UI
