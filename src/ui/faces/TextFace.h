// A text face: for a chosen pixel height, the vertical metrics of a font, each code point's glyph with
// its place in one atlas texture, and the kerning between two glyphs. Text drawing uses faces only
// through this interface; the TrueType face rasterises system or configured fonts, the bitmap face
// serves a game's bitmap font texture. Main thread only.
#pragma once

#include "core/UIFrame.h"

#include <cstdint>

namespace Engine::UI {

// Where a glyph's image goes, in pixels of the output frame: (x, y) is its top-left corner relative to the
// pen point on the baseline, y growing downwards (a glyph above the baseline has a negative y). A glyph
// with nothing to draw (a space) is valid with width and height 0.
struct GlyphInfo {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float advance = 0.0f;
    // Atlas coordinates (0..1) of the image's top-left and bottom-right corners.
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    // Which of the face's font files gave the glyph (0 for the bitmap face): kerning is defined only
    // between glyphs of one font.
    std::uint64_t fontIndex = 0;
    // The glyph's number in that font (the bitmap face: its glyph code byte).
    std::int32_t glyphIndex = 0;
    std::uint8_t valid = 0;
};

class TextFace {
public:
    virtual ~TextFace() = default;

    // The size of every later answer, in pixels of the output frame.
    virtual void SetPixelHeight(int pixels) = 0;
    // The size last set; 0 before the first.
    virtual int PixelHeight() const = 0;
    // Pixels from the baseline up to the top of the tallest ink.
    virtual float Ascent() const = 0;
    // Pixels from the baseline down to the bottom of the lowest ink, as a positive number.
    virtual float Descent() const = 0;
    // Pixels between the baselines of two lines.
    virtual float LineHeight() const = 0;
    // The code point's glyph, added to the atlas when needed; invalid when the face has none for it.
    virtual GlyphInfo Glyph(std::uint32_t codePoint) = 0;
    // Pixels to add to the pen between two glyphs.
    virtual float Kerning(const GlyphInfo& previous, const GlyphInfo& next) const = 0;
    // Changes whenever glyph rectangles handed out earlier stop being valid (the atlas was rebuilt).
    virtual std::uint64_t AtlasGeneration() const = 0;
    // The atlas as the image of UI frame quads: one level of 4-byte pixels.
    virtual Render::UIFrame::DrawState AtlasImage() const = 0;
};

} // namespace Engine::UI
