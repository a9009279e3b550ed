#include "ui/text/DrawText.h"

#include "menus/MenuImages.h"
#include "resources/textures/MipLayout.h"
#include "text/ActionPlaceholders.h"
#include "ui/faces/CodePoints.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/icons/GamepadIcons.h"
#include "ui/text/TextLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace Engine::UI {
namespace {

constexpr float IconBaselineFraction = 0.16666669f;

// Rounds half away from zero exactly as std::round does, without its library call and without branches
// on the fraction (two per glyph). The result keeps the sign of x, as std::round's does (-0.3 gives -0).
float RoundToPixel(float x) {
    if (!(std::fabs(x) < 8388608.0f))
        return x; // from 2^23 on already whole; infinities and NaN pass through
    const float whole = static_cast<float>(static_cast<std::int32_t>(x));
    const float part = x - whole;
    const float up = part >= 0.5f ? 1.0f : 0.0f;
    const float down = part <= -0.5f ? 1.0f : 0.0f;
    return std::copysign(whole + up - down, x);
}

// The glyphs of a text's bytes in the layout and drawing faces, found once per distinct byte of a call
// (main thread only): an entry belongs to the call whose number it carries.
struct ByteGlyphs {
    GlyphInfo layout;
    GlyphInfo drawing;
    std::uint64_t call = 0;
};
std::array<ByteGlyphs, 256> byteGlyphs;
std::uint64_t byteGlyphCall = 0;

std::uint32_t ScaleAlpha(std::uint32_t colour, float opacity) {
    const float k = std::clamp(opacity, 0.0f, 1.0f);
    const auto alpha = static_cast<std::uint32_t>(static_cast<float>(colour >> 24) * k + 0.5f);
    return (colour & 0x00FFFFFFu) | (std::min<std::uint32_t>(alpha, 255u) << 24);
}

// What one emission pass needs besides the text.
struct Emitter {
    const DrawContext* context = nullptr;
    const TextFont* font = nullptr;
    const TextStyle* style = nullptr;
    TextFace* drawingFace = nullptr;
    Render::UIFrame::DrawState glyphState;
    std::uint64_t atlasGeneration = 0;
    Render::UIFrame::DrawState iconState;
    float iconBaseline = 0.0f;
    bool snap = false;
    // TrueType mode with every byte's glyphs found for this call and both atlases unchanged since.
    bool byteGlyphsFound = false;
    TrueTypeScales scales;
    // The frame's size in pixels, for snapping.
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    // The widths of the first lines of an aligned text, from the first pass.
    std::array<float, 8> lineWidths{};
    std::size_t measuredLines = 0;

    Rect ToWindow(float x, float y, float w, float h) const {
        const Rect& v = context->viewport;
        Rect r;
        if (style->windowUnits != 0) {
            const float across = v.h != 0.0f ? v.w / v.h : 0.0f;
            r = {x * across, y, w * across, h};
        } else {
            r = {v.x + v.w * x, v.y + v.h * y, v.w * w, v.h * h};
        }
        if (snap) {
            r.x = RoundToPixel(frameWidth * r.x) / frameWidth;
            r.y = RoundToPixel(frameHeight * r.y) / frameHeight;
        }
        return r;
    }

    void Quad(Render::UIFrame::DrawState& state, const Rect& r, float u0, float v0, float u1, float v1,
              std::uint32_t colour) const {
        Render::UIFrame::AddQuad(*context->frame, state, r.x, r.y, r.x + r.w, r.y + r.h, u0, v0, u1, v1, colour,
                                 0.0f);
    }

    // The width of the text's line `index`, measured once for both passes (the first lines are kept).
    float LineWidth(std::string_view line, std::size_t index) {
        if (index < measuredLines)
            return lineWidths[index];
        const float width = MeasureLineWidth(*font, line, style->size, style->gameGlyphs != 0);
        if (index == measuredLines && index < lineWidths.size()) {
            lineWidths[index] = width;
            ++measuredLines;
        }
        return width;
    }

    void Pass(std::string_view text, std::uint32_t colour, Point offset) {
        const float size = style->size;
        const bool gameGlyphs = style->gameGlyphs != 0;
        const std::uint32_t passColour = ScaleAlpha(colour, style->opacity * context->opacity);
        const std::uint32_t iconColour =
            (passColour & 0xFF000000u) | ((passColour & 0x00FFFFFFu) == 0 ? 0u : 0x00FFFFFFu);
        const float step = style->LineStep();
        float top = 0.0f;
        std::size_t start = 0;
        std::size_t lineIndex = 0;
        while (true) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = text.substr(start, end - start);
            float pen = 0.0f;
            if (style->alignment == 1)
                pen = -LineWidth(line, lineIndex) * 0.5f;
            else if (style->alignment == 2)
                pen = -LineWidth(line, lineIndex);
            ++lineIndex;
            int previous = NoPreviousByte;
            for (const char c : line) {
                const auto byte = static_cast<unsigned char>(c);
                if (gameGlyphs) {
                    const PlaceholderIcon icon = IconForPlaceholder(byte, size);
                    if (icon.found) {
                        const Rect r = ToWindow(origin.x + pen + offset.x, origin.y + top + iconBaseline + offset.y,
                                                icon.width, size);
                        Quad(iconState, r, icon.left, icon.top, icon.right, icon.bottom, iconColour);
                        pen += icon.width;
                        previous = NoPreviousByte;
                        continue;
                    }
                }
                const Point at{origin.x + pen + offset.x, origin.y + top + offset.y};
                GlyphQuad quad;
                if (byteGlyphsFound) {
                    // The same placement from the glyphs the text's bytes were found with; nothing is
                    // added to the atlas any more, so its image stays the one the text names.
                    const ByteGlyphs& found = byteGlyphs[byte];
                    if (byte < 32 || !found.layout.valid || !found.drawing.valid)
                        continue;
                    static const GlyphInfo none;
                    const GlyphInfo& before = previous >= 32 ? byteGlyphs[previous].layout : none;
                    quad =
                        PlaceFoundGlyph(*font->layoutFace, scales, found.layout, before, found.drawing, at);
                } else {
                    quad = PlaceGlyph(*font, byte, previous, at, size, drawingFace);
                    if (!quad.valid)
                        continue;
                }
                if (!byteGlyphsFound && drawingFace && drawingFace->AtlasGeneration() != atlasGeneration) {
                    glyphState = drawingFace->AtlasImage();
                    atlasGeneration = drawingFace->AtlasGeneration();
                }
                Quad(glyphState, ToWindow(quad.x, quad.y, quad.w, quad.h), quad.u0, quad.v0, quad.u1, quad.v1,
                     passColour);
                pen += quad.advance;
                previous = byte;
            }
            if (end >= text.size())
                break;
            start = end + 1;
            top += step;
        }
    }

    Point origin;
};

} // namespace

int TextPixelSize(const DrawContext& context, const TextStyle& style) {
    if (!context.frame)
        return 0;
    const auto height = static_cast<float>(context.frame->height);
    const float pixels = style.windowUnits != 0 ? height * style.size : height * style.size * context.viewport.h;
    if (!std::isfinite(pixels))
        return 0;
    return static_cast<int>(std::lround(std::clamp(pixels, -1.0e6f, 1.0e6f)));
}

void DrawText(const DrawContext& context, std::string_view text, Point origin, const TextStyle& style,
              float maxWidth) {
    if (!context.frame || context.frame->width == 0 || context.frame->height == 0 || text.empty())
        return;
    DrawTextWithFont(context, SelectTextFont(style.fontSelector), text, origin, style, maxWidth);
}

void DrawTextWithFont(const DrawContext& context, const TextFont& font, std::string_view text, Point origin,
                      const TextStyle& style, float maxWidth) {
    if (!context.frame || context.frame->width == 0 || context.frame->height == 0 || text.empty())
        return;
    if (!font.valid || (font.layoutFace && !font.fontSet) || (!font.layoutFace && !font.menuFont) ||
        (!font.layoutFace && font.menuFont->pixels.empty()))
        return;
    const bool gameGlyphs = style.gameGlyphs != 0;
    std::string expanded;
    std::string_view laidOut = text;
    if (gameGlyphs) {
        expanded = Text::ExpandActionPlaceholders(text);
        laidOut = expanded;
    }
    // Wrapped texts reuse these buffers from call to call (main thread only), so drawing allocates nothing
    // once they have grown.
    static std::string wrapped;
    static std::string wrapLine;
    if (maxWidth > 0.0f) {
        WrapText(font, laidOut, style.size, maxWidth, gameGlyphs, wrapped, wrapLine);
        laidOut = wrapped;
    }

    Emitter emitter;
    emitter.context = &context;
    emitter.font = &font;
    emitter.style = &style;
    emitter.origin = origin;
    emitter.frameWidth = static_cast<float>(context.frame->width);
    emitter.frameHeight = static_cast<float>(context.frame->height);
    emitter.iconBaseline = gameGlyphs ? IconBaseline(font, style.size) : style.size * IconBaselineFraction;
    emitter.iconState = Text::GamepadIconAtlas();
    if (font.layoutFace) {
        emitter.drawingFace = font.fontSet->FaceForSize(TextPixelSize(context, style));
        if (!emitter.drawingFace)
            return;
        // Every glyph into the atlas first, so that the whole text names one atlas image; each distinct
        // byte's glyphs are kept for the passes.
        TextFace& layout = *font.layoutFace;
        TextFace& drawing = *emitter.drawingFace;
        const std::uint64_t layoutGeneration = layout.AtlasGeneration();
        const std::uint64_t drawingGeneration = drawing.AtlasGeneration();
        const std::uint64_t call = ++byteGlyphCall;
        for (const char c : laidOut) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || (gameGlyphs && IconForPlaceholder(byte, style.size).found))
                continue;
            ByteGlyphs& found = byteGlyphs[byte];
            if (found.call == call)
                continue;
            const std::uint32_t codePoint = Text::ByteToCodePoint(byte);
            found.drawing = drawing.Glyph(codePoint);
            found.layout = &layout == &drawing ? found.drawing : layout.Glyph(codePoint);
            found.call = call;
        }
        // An atlas rebuilt on the way invalidated glyphs found before it: those bytes are placed by
        // PlaceGlyph, which finds them again.
        emitter.byteGlyphsFound =
            layout.AtlasGeneration() == layoutGeneration && drawing.AtlasGeneration() == drawingGeneration;
        emitter.scales = ScalesOfFaces(layout, drawing, style.size);
        emitter.glyphState = drawing.AtlasImage();
        emitter.atlasGeneration = drawing.AtlasGeneration();
        emitter.snap = true;
    } else {
        emitter.glyphState = Resource::Textures::DescribeMipLayout(*font.menuFont, true);
        const std::uint64_t generation = Text::MenuFontGeneration();
        emitter.glyphState.version = generation != 0 ? generation : Menu::ImageGeneration();
        emitter.glyphState.unversioned = false;
    }

    if (style.shadow != 0) {
        const float t = style.size / 0.05f;
        emitter.Pass(laidOut, style.shadowColour, {style.shadowDx / 640.0f * t, style.shadowDy / 480.0f * t});
    }
    emitter.Pass(laidOut, style.colour, {});
}

} // namespace Engine::UI
