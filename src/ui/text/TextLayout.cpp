/*
 * Chooses the font of a text, places its glyphs, and builds line widths, ink bounds and wrapping
 * on that placement. The measuring loops carry a pen and the previous byte from glyph to glyph,
 * because kerning depends on the pair. In TrueType mode a layout face of one fixed size supplies
 * advances and kerning while a second face may supply the drawn box, so line widths do not change
 * with the drawing size. The last layout glyph is kept in shared state between calls, which ties
 * the code to one thread.
 */
#include "ui/text/TextLayout.h"

#include "input/Bindings.h"
#include "resources/textures/Texture.h"
#include "text/ActionPlaceholders.h"
#include "ui/faces/CodePoints.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"

#include <algorithm>

namespace Engine::UI {
namespace {

// The bitmap and baseline formulas' constants.
constexpr float BitmapRowInset = 0.0025f;
constexpr float BaselineFraction = 0.16666669f;
constexpr float WrapSlack = 0.000015625f;

GlyphQuad PlaceBitmapGlyph(const Resource::Textures::Texture& texture, unsigned char byte, Point pen, float size) {
    GlyphQuad quad;
    const Resource::Textures::FontGlyph& g = texture.font.glyphs[byte];
    if (!g.defined)
        return quad;
    const float nominal = texture.font.sizeValue;
    if (nominal > 0.0f) {
        // Turns font units into virtual pixels of a 640 x 480 canvas. Size 0.05 with a nominal
        // size of 24 gives k = 1, so an advance of 12 becomes 12 / 640 = 0.01875.
        const float k = size * 480.0f / nominal;
        quad.x = pen.x + k * g.xOffset / 640.0f;
        quad.y = pen.y + size - k * g.yOffset / 480.0f;
        quad.w = k * g.width / 640.0f;
        quad.h = k * g.height / 480.0f;
        quad.u0 = g.left;
        quad.v0 = g.top;
        quad.u1 = g.right;
        quad.v1 = g.bottom;
        quad.advance = g.advance * 24.0f / nominal / 640.0f * size / 0.05f;
    } else {
        // Cell widths are fractions of the canvas width at line height 0.05, so f is 1 there and 2
        // at 0.1.
        const float f = size / 0.05f;
        const float u0 = std::clamp(g.left, 0.0f, 1.0f);
        const float u1 = std::clamp(g.right, 0.0f, 1.0f);
        // The quad's top takes the glyph's bottom row and its bottom the top row; the inset widens
        // the range at both ends before clamping.
        const float vt = std::clamp(g.bottom + BitmapRowInset, 0.0f, 1.0f);
        const float vb = std::clamp(g.top - BitmapRowInset, 0.0f, 1.0f);
        // Converts a span of texture rows into canvas height. A square texture gives 1.3333, so a
        // span of 0.15 at size 0.05 is 0.2 high.
        const float aspect = texture.width > 0
                                 ? static_cast<float>(texture.height) * 1.3333334f / static_cast<float>(texture.width)
                                 : 0.0f;
        quad.x = pen.x + f * g.leftExtra;
        quad.y = pen.y + size * BaselineFraction;
        quad.w = (u1 - u0) * f;
        quad.h = aspect * ((vt - vb) * f);
        quad.u0 = u0;
        quad.v0 = vt;
        quad.u1 = u1;
        quad.v1 = vb;
        quad.advance = (g.right - g.left + g.leftExtra + g.rightExtra) * size / 0.05f;
    }
    quad.valid = true;
    return quad;
}

// Canvas units per pixel of a face across and down: a 4:3 canvas `size` high is `PixelHeight` pixels.
Point FaceScale(const TextFace& face, float size) {
    const float pixels = static_cast<float>(face.PixelHeight());
    // Avoids dividing by zero for a face without a pixel height.
    if (pixels <= 0.0f)
        return {};
    return {size / pixels / 1.3333334f, size / pixels};
}

// The layout glyph placed last: the kerning of the next glyph needs it again (main thread only). Atlas
// generations are unique in the process, so a face made anew at the same address never matches.
struct LastLayoutGlyph {
    const TextFace* face = nullptr;
    std::uint64_t generation = 0;
    int byte = NoPreviousByte;
    GlyphInfo info;
};
LastLayoutGlyph lastLayoutGlyph;

// Reuses the remembered glyph only if face, byte and atlas generation all match; a rebuilt atlas
// or a jump to another text leads to a fresh lookup.
GlyphInfo LayoutGlyphOfPrevious(TextFace& layout, int previous) {
    const LastLayoutGlyph& last = lastLayoutGlyph;
    if (last.face == &layout && last.byte == previous && last.generation == layout.AtlasGeneration())
        return last.info;
    return layout.Glyph(Text::ByteToCodePoint(static_cast<unsigned char>(previous)));
}

GlyphQuad PlaceTrueTypeGlyph(const TextFont& font, unsigned char byte, int previous, Point pen, float size,
                             TextFace* drawingFace) {
    TextFace& layout = *font.layoutFace;
    const GlyphInfo l = layout.Glyph(Text::ByteToCodePoint(byte));
    if (!l.valid)
        return {};
    GlyphInfo before;
    if (previous >= 32)
        before = LayoutGlyphOfPrevious(layout, previous);
    // Must follow the lookup of the previous glyph, which reads the record that this line
    // overwrites.
    lastLayoutGlyph = {&layout, layout.AtlasGeneration(), byte, l};
    TextFace& drawing = drawingFace ? *drawingFace : layout;
    // Without a separate drawing face the layout glyph serves for both, saving a second lookup.
    const GlyphInfo d = drawingFace ? drawingFace->Glyph(Text::ByteToCodePoint(byte)) : l;
    if (!d.valid)
        return {};
    return PlaceFoundGlyph(layout, ScalesOfFaces(layout, drawing, size), l, before, d, pen);
}

// The ink of laid-out lines, accumulated glyph by glyph (wrapping extends a line word by word with it).
struct InkBox {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    bool any = false;

    // The first box is taken as it is. Merging it with the zero defaults would stretch the ink to
    // the origin, so a line whose ink starts at 0.1 would seem to start at 0.
    void Add(float x, float y, float w, float h) {
        if (!any) {
            left = x;
            top = y;
            right = x + w;
            bottom = y + h;
            any = true;
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
    }
    Rect ToRect() const { return any ? Rect{left, top, right - left, bottom - top} : Rect{}; }
};

// A line being laid out: its pen and previous byte carry over from one appended piece to the next.
struct LineCursor {
    float pen = 0.0f;
    int previous = NoPreviousByte;
};

// Advances the cursor over the bytes and adds their boxes to the ink, keeping both so that a later
// call can continue the same line. An icon counts as a box of the full line height.
void LayOutLineInk(const TextFont& font, std::string_view bytes, float size, float top, float iconBaseline,
                   bool gameGlyphs, LineCursor& cursor, InkBox& ink) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (gameGlyphs) {
            const PlaceholderIcon icon = IconForPlaceholder(byte, size);
            if (icon.found) {
                ink.Add(cursor.pen, top + iconBaseline, icon.width, size);
                cursor.pen += icon.width;
                // No kerning is applied across an icon.
                cursor.previous = NoPreviousByte;
                continue;
            }
        }
        const GlyphQuad quad = PlaceGlyph(font, byte, cursor.previous, {cursor.pen, top}, size);
        // A byte without a glyph leaves the cursor untouched, so its neighbours are kerned as if
        // they were adjacent.
        if (!quad.valid)
            continue;
        // A space moves the pen but leaves no ink, so trailing spaces do not widen the box.
        if (byte != ' ' && quad.w > 0.0f && quad.h > 0.0f)
            ink.Add(quad.x, quad.y, quad.w, quad.h);
        cursor.pen += quad.advance;
        cursor.previous = byte;
    }
}

// Offsets a line from its anchor: a width of 0.4 starts at -0.2 for alignment 1, at -0.4 for 2 and
// at 0 for other values.
float AlignedLineStart(float lineWidth, int alignment) {
    if (alignment == 1)
        return -lineWidth * 0.5f;
    if (alignment == 2)
        return -lineWidth;
    return 0.0f;
}

// Fills lines greedily and appends them to out. Runs of spaces shrink to one and those at the ends
// vanish, so "a  b " becomes "a b". A word wider than the limit is not split but gets a line of
// its own. The line buffer is scratch space whose old content is dropped.
void WrapParagraph(const TextFont& font, std::string_view paragraph, float size, float maxWidth, bool gameGlyphs,
                   float iconBaseline, std::string& line, std::string& out) {
    line.clear();
    LineCursor cursor;
    InkBox ink;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        at = paragraph.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            break;
        std::size_t end = paragraph.find(' ', at);
        if (end == std::string_view::npos)
            end = paragraph.size();
        const std::string_view word = paragraph.substr(at, end - at);
        at = end;
        // Words are never empty, so an empty line means that this is the paragraph's first word;
        // it is taken without a width check.
        if (line.empty()) {
            line.assign(word);
            cursor = {};
            ink = {};
            LayOutLineInk(font, word, size, 0.0f, iconBaseline, gameGlyphs, cursor, ink);
            continue;
        }
        // The candidate "line word" measured by extending the line's layout: the same sums in the same
        // order as laying the whole candidate out again.
        LineCursor candidateCursor = cursor;
        // Works on copies, so a word that does not fit leaves the accepted line's state alone.
        InkBox candidateInk = ink;
        LayOutLineInk(font, " ", size, 0.0f, iconBaseline, gameGlyphs, candidateCursor, candidateInk);
        LayOutLineInk(font, word, size, 0.0f, iconBaseline, gameGlyphs, candidateCursor, candidateInk);
        // Compares ink, not the pen's travel, so the space after the last glyph's ink does not
        // count. The slack keeps a line that exceeds the limit by a tiny amount.
        if (candidateInk.ToRect().w > maxWidth + WrapSlack) {
            out += line;
            out += '\n';
            line.assign(word);
            cursor = {};
            ink = {};
            // Lays the word out again from a fresh cursor, because the candidate's positions
            // include the old line and the kerning after the space.
            LayOutLineInk(font, word, size, 0.0f, iconBaseline, gameGlyphs, cursor, ink);
        } else {
            line += ' ';
            line += word;
            cursor = candidateCursor;
            ink = candidateInk;
        }
    }
    out += line;
}

} // namespace

// Prefers the selector's TrueType set and falls back to the bitmap menu font when the selector is
// out of range, the set is absent or it yields no face. The result only points at the set, face or
// texture, and with neither font its valid flag is not set, which the measuring functions check.
TextFont SelectTextFont(std::uint8_t selector) {
    TextFont font;
    auto& sets = FontSets();
    if (selector < sets.size() && sets[selector]) {
        if (TextFace* face = sets[selector]->FaceForSize(LayoutFacePixels)) {
            font.fontSet = sets[selector].get();
            font.layoutFace = face;
            font.valid = true;
            return font;
        }
    }
    const Resource::Textures::Texture* menuFont = Text::CurrentMenuFont();
    if (menuFont && menuFont->width != 0 && menuFont->height != 0) {
        font.menuFont = menuFont;
        font.valid = true;
    }
    return font;
}

// The two faces can differ in pixel height, so each gets its own scale to the same canvas size.
// The ascent comes from the layout face, which keeps the baseline independent of the drawing face.
TrueTypeScales ScalesOfFaces(const TextFace& layout, const TextFace& drawing, float size) {
    TrueTypeScales scales;
    scales.layout = FaceScale(layout, size);
    scales.drawing = FaceScale(drawing, size);
    scales.ascent = layout.Ascent() * scales.layout.y;
    return scales;
}

// Takes the box and texture coordinates from the drawing glyph d, and the advance and kerning from
// the layout glyphs. Kerning enters both x and the advance, so it moves this glyph and those after
// it: with a layout scale of 0.001, an advance of 20 and a kerning of -2, the glyph shifts left by
// 0.002 and the pen moves 0.018.
GlyphQuad PlaceFoundGlyph(const TextFace& layout, const TrueTypeScales& scales, const GlyphInfo& l,
                          const GlyphInfo& before, const GlyphInfo& d, Point pen) {
    const Point b = scales.layout;
    const Point c = scales.drawing;
    float kerning = 0.0f;
    if (before.valid)
        kerning = layout.Kerning(before, l) * b.x;
    GlyphQuad quad;
    quad.x = d.x * c.x + pen.x + kerning;
    quad.y = scales.ascent + pen.y + d.y * c.y;
    quad.w = d.width * c.x;
    quad.h = d.height * c.y;
    quad.u0 = d.u0;
    quad.v0 = d.v0;
    quad.u1 = d.u1;
    quad.v1 = d.v1;
    quad.advance = l.advance * b.x + kerning;
    quad.valid = true;
    return quad;
}

// Control bytes, unusable fonts and missing glyphs give a quad that is not valid; callers must
// check this before using its advance.
GlyphQuad PlaceGlyph(const TextFont& font, unsigned char byte, int previous, Point pen, float size,
                     TextFace* drawingFace) {
    if (byte < 32 || !font.valid)
        return {};
    if (font.layoutFace)
        return PlaceTrueTypeGlyph(font, byte, previous, pen, size, drawingFace);
    if (font.menuFont)
        return PlaceBitmapGlyph(*font.menuFont, byte, pen, size);
    return {};
}

// The byte must map to an action, the action to a binding and the binding to an icon with height.
// If a step fails, found stays false and callers treat the byte as an ordinary glyph.
PlaceholderIcon IconForPlaceholder(unsigned char byte, float size) {
    PlaceholderIcon result;
    const std::optional<std::uint8_t> action = Text::ActionForGlyphCode(byte);
    if (!action)
        return result;
    const std::optional<Input::Binding> binding = Input::BindingForActionSlot(*action, 1, 0);
    if (!binding)
        return result;
    const Text::GamepadIcon icon = Text::GamepadIconForBinding(*binding);
    if (!icon.found || icon.height <= 0.0f)
        return result;
    // Makes the icon as high as the line and keeps its proportions on the 4:3 canvas: size 0.05
    // with a 64 x 32 icon gives 24 * 2 / 640 = 0.075.
    result.width = size * 480.0f * icon.width / icon.height / 640.0f;
    result.left = icon.left;
    result.top = icon.top;
    result.right = icon.right;
    result.bottom = icon.bottom;
    result.found = true;
    return result;
}

// Returns the pen's travel, so trailing spaces count here although they add no ink. Its stepping
// must match LayOutLineInk and the drawing pass, or aligned lines would be offset from their
// anchor.
float MeasureLineWidth(const TextFont& font, std::string_view line, float size, bool gameGlyphs) {
    if (!font.valid)
        return 0.0f;
    float pen = 0.0f;
    int previous = NoPreviousByte;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (gameGlyphs) {
            const PlaceholderIcon icon = IconForPlaceholder(byte, size);
            if (icon.found) {
                pen += icon.width;
                previous = NoPreviousByte;
                continue;
            }
        }
        const GlyphQuad quad = PlaceGlyph(font, byte, previous, {pen, 0.0f}, size);
        if (!quad.valid)
            continue;
        pen += quad.advance;
        previous = byte;
    }
    return pen;
}

float IconBaseline(const TextFont& font, float size) {
    const GlyphQuad h = PlaceGlyph(font, 'H', NoPreviousByte, {}, size);
    // Centres an icon of the line's height on the letter H. With H at y 0.015 and 0.03 high, size
    // 0.05 gives 0.015 + 0.015 - 0.025 = 0.005, and both centres lie at 0.03.
    if (h.valid && h.h > 0.0f)
        return h.h * 0.5f + h.y - size * 0.5f;
    return size * BaselineFraction;
}

Rect TextInkBounds(const TextFont& font, std::string_view text, float size, float lineStep, bool gameGlyphs,
                   int alignment) {
    if (!font.valid)
        return {};
    const float iconBaseline = gameGlyphs ? IconBaseline(font, size) : 0.0f;
    InkBox ink;
    float top = 0.0f;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // Each line starts with a fresh cursor, so nothing is kerned across a line break.
        LineCursor cursor;
        // Only centred and right-aligned lines need the extra measuring pass.
        if (alignment == 1 || alignment == 2)
            cursor.pen = AlignedLineStart(MeasureLineWidth(font, line, size, gameGlyphs), alignment);
        LayOutLineInk(font, line, size, top, iconBaseline, gameGlyphs, cursor, ink);
        if (end >= text.size())
            break;
        start = end + 1;
        top += lineStep;
    }
    return ink.ToRect();
}

std::string WrapText(const TextFont& font, std::string_view text, float size, float maxWidth, bool gameGlyphs) {
    std::string out;
    std::string line;
    WrapText(font, text, size, maxWidth, gameGlyphs, out, line);
    return out;
}

// Wraps each paragraph on its own and keeps the text's line breaks, including empty lines. The
// text must not point into out or line, since both are overwritten while it is read.
void WrapText(const TextFont& font, std::string_view text, float size, float maxWidth, bool gameGlyphs,
              std::string& out, std::string& line) {
    out.clear();
    // The text's length is enough: each added break takes the place of at least one space, so the
    // result is never longer.
    out.reserve(text.size());
    const float iconBaseline = gameGlyphs && font.valid ? IconBaseline(font, size) : 0.0f;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        WrapParagraph(font, text.substr(start, end - start), size, maxWidth, gameGlyphs, iconBaseline, line, out);
        if (end >= text.size())
            break;
        out += '\n';
        start = end + 1;
    }
}

// Gives the widest line in the font of selector 0, with the second value left at 0. Placeholder
// bytes are measured as plain glyphs.
Size MeasureTextWidth(std::string_view text, float size) {
    const TextFont font = SelectTextFont(0);
    float widest = 0.0f;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        widest = std::max(widest, MeasureLineWidth(font, text.substr(start, end - start), size, false));
        if (end >= text.size())
            break;
        start = end + 1;
    }
    return {widest, 0.0f};
}

Rect MeasureTextBounds(std::string_view text, float size) {
    // The line step of 0 lays all lines over each other, so the height is that of their combined
    // ink and not of the stacked lines.
    return TextInkBounds(SelectTextFont(0), text, size, 0.0f, false, 0);
}

} // namespace Engine::UI
