// The layout arithmetic of menu texts: the font a text is drawn with, where each byte's glyph goes, line
// widths, ink bounds and greedy word wrapping. Drawing (DrawText.h) and measuring share it, so a measured
// text is exactly the drawn one. Positions and sizes are canvas units (0 to 1 across and down the 4:3
// canvas, y down); a size is the text's nominal line height. Main thread only.
#pragma once

#include "ui/widgets/Records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::UI {

class FontSet;
class TextFace;
struct GlyphInfo;

// The font of one call: a TrueType font set with its layout face (pixel height 48), else the game's
// bitmap menu font, else nothing (invalid: nothing is measured or drawn).
struct TextFont {
    const Resource::Textures::Texture* menuFont = nullptr;
    FontSet* fontSet = nullptr;
    TextFace* layoutFace = nullptr;
    bool valid = false;

    bool TrueTypeMode() const { return valid && layoutFace != nullptr; }
};

// Pixel height of the face that TrueType layout is computed with: layout never depends on the on-screen
// size, only the quads do.
inline constexpr int LayoutFacePixels = 48;

// Selector 0 the menu font set, 1 the tutorial set (another selector has no set).
TextFont SelectTextFont(std::uint8_t selector);

// One placed byte: its quad (top-left origin), the texture corners and the pen's advance.
struct GlyphQuad {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 0.0f;
    float v1 = 0.0f;
    float advance = 0.0f;
    bool valid = false;
};

// No previous byte (the line's start, or after an icon).
inline constexpr int NoPreviousByte = -1;

// Places the byte at the pen (the line's top-left). Bytes below 32 and bytes without a glyph are
// invalid. The drawing face (TrueType mode, null when measuring) gives the quad's image and size.
GlyphQuad PlaceGlyph(const TextFont& font, unsigned char byte, int previous, Point pen, float size,
                     TextFace* drawingFace = nullptr);

// PlaceGlyph's TrueType arithmetic split for callers that find the glyphs themselves (drawing looks each
// byte up once per text): the canvas units per pixel of the layout and drawing faces at a size, and the
// layout face's ascent in canvas units.
struct TrueTypeScales {
    Point layout;
    Point drawing;
    float ascent = 0.0f;
};
TrueTypeScales ScalesOfFaces(const TextFace& layout, const TextFace& drawing, float size);
// Places the glyph whose layout glyph is `l` and drawing glyph `d` (both valid) after the layout glyph
// `before` (invalid at a line's start or after an icon), with the pen at the line's top-left.
GlyphQuad PlaceFoundGlyph(const TextFace& layout, const TrueTypeScales& scales, const GlyphInfo& l,
                          const GlyphInfo& before, const GlyphInfo& d, Point pen);

// The icon that a placeholder byte stands for in a text with game glyphs: its width in canvas units (the
// icon is `size` high) and its rectangle of the gamepad icon atlas; none (width 0) for other bytes and
// actions without a gamepad icon.
struct PlaceholderIcon {
    float width = 0.0f;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool found = false;
};
PlaceholderIcon IconForPlaceholder(unsigned char byte, float size);

// The sum of advances (and icon widths) of one line.
float MeasureLineWidth(const TextFont& font, std::string_view line, float size, bool gameGlyphs);
// Where icons of height `size` sit below their line's top: centred on a capital H.
float IconBaseline(const TextFont& font, float size);
// The union of the ink of every glyph (not spaces, nor empty quads) and icon, laid out at (0, 0) with
// lines `lineStep` apart and aligned around x = 0; all zero when nothing has ink.
Rect TextInkBounds(const TextFont& font, std::string_view text, float size, float lineStep, bool gameGlyphs,
                   int alignment);
// Greedy wrapping by words to `maxWidth` of ink, paragraph by paragraph; runs of spaces collapse and a
// word wider than the width stands alone on its line.
std::string WrapText(const TextFont& font, std::string_view text, float size, float maxWidth, bool gameGlyphs);
// The same into `out`, with `line` as scratch: buffers kept by the caller are reused without allocating.
void WrapText(const TextFont& font, std::string_view text, float size, float maxWidth, bool gameGlyphs,
              std::string& out, std::string& line);

// With the menu font set's choice and no game glyphs: the widest line (h 0), and the ink bounds.
Size MeasureTextWidth(std::string_view text, float size);
Rect MeasureTextBounds(std::string_view text, float size);

} // namespace Engine::UI
