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
#include <cmath>
#include <string>

namespace Engine::UI {
namespace {

constexpr float IconBaselineFraction = 0.16666669f;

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
            const auto width = static_cast<float>(context->frame->width);
            const auto height = static_cast<float>(context->frame->height);
            r.x = std::round(width * r.x) / width;
            r.y = std::round(height * r.y) / height;
        }
        return r;
    }

    void Quad(Render::UIFrame::DrawState& state, const Rect& r, float u0, float v0, float u1, float v1,
              std::uint32_t colour) const {
        Render::UIFrame::AddQuad(*context->frame, state, r.x, r.y, r.x + r.w, r.y + r.h, u0, v0, u1, v1, colour,
                                 0.0f);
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
        while (true) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = text.substr(start, end - start);
            float pen = 0.0f;
            if (style->alignment == 1)
                pen = -MeasureLineWidth(*font, line, size, gameGlyphs) * 0.5f;
            else if (style->alignment == 2)
                pen = -MeasureLineWidth(*font, line, size, gameGlyphs);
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
                const GlyphQuad quad = PlaceGlyph(*font, byte, previous,
                                                  {origin.x + pen + offset.x, origin.y + top + offset.y}, size,
                                                  drawingFace);
                if (!quad.valid)
                    continue;
                if (drawingFace && drawingFace->AtlasGeneration() != atlasGeneration) {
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
    emitter.iconBaseline = gameGlyphs ? IconBaseline(font, style.size) : style.size * IconBaselineFraction;
    emitter.iconState = Text::GamepadIconAtlas();
    if (font.layoutFace) {
        emitter.drawingFace = font.fontSet->FaceForSize(TextPixelSize(context, style));
        if (!emitter.drawingFace)
            return;
        // Every glyph into the atlas first, so that the whole text names one atlas image.
        for (const char c : laidOut) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || (gameGlyphs && IconForPlaceholder(byte, style.size).found))
                continue;
            emitter.drawingFace->Glyph(Text::ByteToCodePoint(byte));
        }
        emitter.glyphState = emitter.drawingFace->AtlasImage();
        emitter.atlasGeneration = emitter.drawingFace->AtlasGeneration();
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
