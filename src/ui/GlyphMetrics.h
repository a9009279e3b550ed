// The metrics of one character of a font texture, as the text layout sizes glyphs by them.
#pragma once

#include <cstdint>

namespace Engine::Text {

// Values 1 and 2: the character's cell width and height in the texture; 3 and 4: its width and height
// on a 640 x 480 screen. Value 0 is not read by the layout.
struct GlyphMetricValues {
    float values[5] = {};
};

// The character's metrics in the font texture; false when the texture has none for it.
bool GlyphMetrics(const void* texture, std::uint8_t character, GlyphMetricValues& out);
// The character's cell in the font texture as uMin, vMin, uMax, vMax; false when the texture has none
// for it.
bool GlyphTextureCell(const void* texture, std::uint8_t character, float (&cell)[4]);

} // namespace Engine::Text
