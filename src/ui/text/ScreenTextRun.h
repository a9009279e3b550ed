// One line of a script screen text in the games' bitmap menu font, drawn on the whole window treated as a
// 640 x 480 screen (as scripts place such texts) rather than on the menus' letterboxed canvas: the glyph
// boxes are squeezed towards the centre column on windows that are not 4:3, the first two games' fonts get
// their per-glyph tweaks, and action placeholders may show as gamepad icons. Main thread only.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>
#include <string_view>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::UI {

// Where and how a run is drawn: x and y in virtual pixels (y up from the bottom edge; x below 0 centres the
// line, shifted left by x), the line height in virtual pixels, an ARGB colour and the two stretches.
struct ScreenTextRunStyle {
    std::int32_t x = 0;
    std::int32_t y = 0;
    float size = 0.0f;
    std::uint32_t colour = 0;
    float widthStretch = 1.0f;
    float heightStretch = 1.0f;
    bool icons = false;
};

// Draws the text's first line into the frame (later lines are not drawn); nothing without a font with
// pixels, into a frame without size, or for an empty text.
void DrawScreenTextRun(const Resource::Textures::Texture* font, Render::UIFrame& frame, std::string_view text,
                       const ScreenTextRunStyle& style);
// The first line's width in whole virtual pixels: the sum of the advances of its present glyphs.
int ScreenTextWidth(const Resource::Textures::Texture* font, std::string_view text, float size);

} // namespace Engine::UI
