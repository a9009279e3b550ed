/*
 * Turns a byte string into lines of placed glyphs and icons, then turns those lines into textured
 * quads for a frame. LayoutTextRuns stores pen positions in pixels from each line's start;
 * DrawTextRuns centres the lines and divides by the frame size only when it adds a quad. The atlas
 * state handed to the draw must match the glyph rectangles recorded by the layout, and both steps
 * must use the same face size, or icons no longer fit the room left for them.
 */
#include "ui/gametext/TextRuns.h"

#include "ui/faces/CodePoints.h"
#include "ui/icons/GamepadIcons.h"

#include <cmath>

namespace Engine::UI {

std::size_t LayoutTextRuns(TextFace& face, std::string_view text, std::vector<TextRun>& lines) {
    std::size_t count = 0;
    const auto startLine = [&]() -> TextRun& {
        // Reuses an old entry and its glyph list when there is one. Growing the vector can move
        // the lines, so the caller must replace the pointer it held with the new reference.
        if (lines.size() <= count)
            lines.emplace_back();
        TextRun& line = lines[count++];
        line.glyphs.clear();
        line.width = 0.0f;
        return line;
    };
    TextRun* line = &startLine();
    GlyphInfo previous;
    bool hasPrevious = false;
    const auto pixels = static_cast<float>(face.PixelHeight());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 10) {
            line = &startLine();
            hasPrevious = false;
            continue;
        }
        const Text::GamepadIcon icon = Text::PlaceholderGamepadIcon(b);
        // An icon without height would divide by zero below, so its byte is treated like one that
        // has no icon.
        if (icon.found && icon.height > 0.0f) {
            RunGlyph& element = line->glyphs.emplace_back();
            element.icon = 1;
            element.iconWidth = icon.width;
            element.iconHeight = icon.height;
            element.u0 = icon.left;
            element.v0 = icon.top;
            element.u1 = icon.right;
            element.v1 = icon.bottom;
            element.penX = line->width;
            // A 64 by 32 icon at 20 pixels is 40 wide and moves the pen by 44; DrawTextRuns splits
            // the spare 4 evenly between its two sides.
            line->width += pixels * icon.width / icon.height * 1.1f;
            hasPrevious = false;
            continue;
        }
        if (b < 32)
            continue;
        const GlyphInfo g = face.Glyph(Text::ByteToCodePoint(b));
        if (!g.valid)
            continue;
        if (hasPrevious)
            line->width += face.Kerning(previous, g);
        RunGlyph& element = line->glyphs.emplace_back();
        element.glyph = g;
        element.penX = line->width;
        line->width += g.advance;
        previous = g;
        hasPrevious = true;
    }
    return count;
}

void DrawTextRuns(Render::UIFrame& frame, const TextRunStyle& style) {
    if (!(style.frameWidth > 0.0f) || !(style.frameHeight > 0.0f))
        return;
    const float fw = style.frameWidth, fh = style.frameHeight;
    Render::UIFrame::DrawState atlas = style.atlas;
    Render::UIFrame::DrawState icons = Text::GamepadIconAtlas();
    const float pixels = style.face ? static_cast<float>(style.face->PixelHeight()) : 0.0f;
    // Icons take the text's alpha but not its hue: 0x80FF0000 gives 0x80FFFFFF, and only black
    // text gives black icons.
    const std::uint32_t iconColour =
        (style.textColour & 0xFF000000u) | ((style.textColour & 0xFFFFFFu) != 0 ? 0xFFFFFFu : 0u);
    // The shadows of all lines go in before the first main glyph, so no shadow lands on top of a
    // neighbouring line's text.
    for (int pass = 0; pass < 2; ++pass) {
        const bool shadow = pass == 0;
        const float d = shadow ? style.shadowOffset : 0.0f;
        float baseline = style.firstLineY;
        for (const TextRun& line : style.lines) {
            const float start = std::round(style.centreX - line.width * 0.5f);
            for (const RunGlyph& e : line.glyphs) {
                if (e.icon) {
                    if (shadow || !(e.iconHeight > 0.0f))
                        continue;
                    const float w = pixels * e.iconWidth / e.iconHeight;
                    const float a = w * 1.1f;
                    const float x0 = start + e.penX + (a - w) * 0.5f;
                    const float y0 = baseline + style.iconCentreOffset - pixels * 0.5f;
                    Render::UIFrame::AddQuad(frame, icons, x0 / fw, y0 / fh, (x0 + w) / fw, (y0 + pixels) / fh, e.u0,
                                             e.v0, e.u1, e.v1, iconColour, 0.0f);
                    continue;
                }
                if (!(e.glyph.width > 0.0f))
                    continue;
                const float x0 = std::round(e.penX) + start + d + e.glyph.x;
                const float y0 = baseline + d + e.glyph.y;
                Render::UIFrame::AddQuad(frame, atlas, x0 / fw, y0 / fh, (x0 + e.glyph.width) / fw,
                                         (y0 + e.glyph.height) / fh, e.glyph.u0, e.glyph.v0, e.glyph.u1, e.glyph.v1,
                                         shadow ? style.shadowColour : style.textColour, 0.0f);
            }
            baseline += style.lineAdvance;
        }
    }
}

} // namespace Engine::UI
