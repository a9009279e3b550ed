/*
 * Lays out a text's first line in 640 x 480 virtual pixels and adds one quad per visible glyph or
 * icon, dividing down to window fractions only at the end. Measuring and drawing share the same
 * line cut, glyph lookup and whole-pixel advance, so a centred line starts where its drawn width
 * requires. A font with a positive nominal size is placed by its per-glyph metrics; otherwise the
 * boxes are derived from the texture cells.
 */
#include "ui/text/ScreenTextRun.h"

#include "input/Bindings.h"
#include "menus/MenuImages.h"
#include "resources/textures/MipLayout.h"
#include "resources/textures/Texture.h"
#include "text/ActionPlaceholders.h"
#include "ui/fonts/MenuFont.h"
#include "ui/icons/GamepadIcons.h"

#include <algorithm>
#include <optional>

namespace Engine::UI {
namespace {

using Resource::Textures::FontGlyph;
using Resource::Textures::Texture;

// The glyph of a byte that a run draws or measures: none below 32 and where the table has no glyph.
const FontGlyph* RunGlyph(const Texture& font, unsigned char byte) {
    if (byte < 32)
        return nullptr;
    const FontGlyph& glyph = font.font.glyphs[byte];
    return glyph.defined != 0 ? &glyph : nullptr;
}

// The glyph's advance in whole virtual pixels at line height `size`.
int RunAdvance(const FontGlyph& glyph, float nominal, float size) {
    // Both branches give a fraction of the 640 wide screen at line height 24. With a nominal size
    // of 24, an advance of 13 at size 18 comes to 9.75 and is cut to 9; without one, a cell sum of
    // 0.03125 at size 24 gives 20.
    const float cells = nominal > 0.0f ? glyph.advance * 24.0f / nominal / 640.0f
                                       : glyph.right - glyph.left + glyph.leftExtra + glyph.rightExtra;
    return static_cast<int>(size / 24.0f * 640.0f * cells);
}

// The first two games' menu fonts draw their button-like glyphs grey.
bool IsGreyGlyph(unsigned char byte) {
    return byte == 181 || byte == 182 || (byte >= 185 && byte <= 190);
}

std::string_view FirstLine(std::string_view text) {
    // Without a line break find returns npos, and the minimum then keeps the whole text.
    return text.substr(0, std::min(text.find('\n'), text.size()));
}

} // namespace

int ScreenTextWidth(const Resource::Textures::Texture* font, std::string_view text, float size) {
    if (!font)
        return 0;
    int width = 0;
    for (const char c : FirstLine(text))
        if (const FontGlyph* glyph = RunGlyph(*font, static_cast<unsigned char>(c)))
            width += RunAdvance(*glyph, font->font.sizeValue, size);
    return width;
}

void DrawScreenTextRun(const Resource::Textures::Texture* font, Render::UIFrame& frame, std::string_view text,
                       const ScreenTextRunStyle& style) {
    if (!font || font->width == 0 || font->height == 0 || font->pixels.empty() || text.empty() ||
        frame.width == 0 || frame.height == 0)
        return;
    const float kx = static_cast<float>(frame.width) / 640.0f;
    const float ky = static_cast<float>(frame.height) / 480.0f;
    // Glyph boxes are scaled by this about column 320. A 1920 x 1080 frame has kx 3 and ky 2.25,
    // so the factor is 0.75 and virtual columns 0 to 640 land on pixels 240 to 1680, a 4:3 area.
    const float squeeze = ky / kx;
    const float nominal = font->font.sizeValue;
    const float s = style.size;
    const std::string_view line = FirstLine(text);

    float pen = static_cast<float>(style.x);
    if (style.x < 0)
        pen = static_cast<float>(640 - ScreenTextWidth(font, line, s)) * 0.5f - static_cast<float>(style.x);
    const float baseline = 480.0f - static_cast<float>(style.y);
    const float t = nominal > 0.0f ? s / nominal : 0.0f;
    // Icons keep their own colours under white, while a black run draws them black; both take the
    // run's alpha.
    const std::uint32_t iconColour =
        (style.colour & 0xFF000000u) | ((style.colour & 0x00FFFFFFu) == 0 ? 0u : 0x00FFFFFFu);
    const std::uint32_t greyColour = (style.colour & 0xFF000000u) | 0x00808080u;

    Render::UIFrame::DrawState glyphState = Resource::Textures::DescribeMipLayout(*font, true);
    const std::uint64_t generation = Text::MenuFontGeneration();
    glyphState.version = generation != 0 ? generation : Menu::ImageGeneration();
    glyphState.unversioned = false;
    Render::UIFrame::DrawState iconState;
    bool iconStateReady = false;

    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        const FontGlyph* glyph = RunGlyph(*font, byte);
        if (!glyph)
            continue;
        const float u0 = std::clamp(glyph->left, 0.0f, 1.0f);
        const float u1 = std::clamp(glyph->right, 0.0f, 1.0f);
        // Widens the sampled rows slightly at both ends; the clamp keeps them inside the texture.
        const float edge = nominal > 0.0f ? 0.0f : 0.0025f;
        const float va = std::clamp(glyph->top - edge, 0.0f, 1.0f);
        const float vb = std::clamp(glyph->bottom + edge, 0.0f, 1.0f);
        float top = 0.0f;
        float h = 0.0f;
        float w = 0.0f;
        float offset = 0.0f;
        if (nominal > 0.0f) {
            top = baseline - t * glyph->yOffset;
            h = t * glyph->height;
            w = t * glyph->width;
            offset = t * glyph->xOffset;
        } else {
            top = baseline - s * 0.8333333f;
            h = (vb - va) * s * 20.0f * 0.32f;
            w = (u1 - u0) * s / 24.0f * 640.0f;
            offset = glyph->leftExtra * 640.0f;
        }
        // The extra width and height are split evenly over both sides below, so a stretched glyph
        // grows about its centre. The pen's advance ignores them.
        float q = (style.widthStretch - 1.0f) * w;
        float r = (style.heightStretch - 1.0f) * h;
        if (nominal <= 0.0f) {
            const float aspect = vb - va > 0.0f ? (u1 - u0) / (vb - va) : 0.0f;
            // Wider glyphs take a fixed tenth instead of the full stretch: at 1.5 they grow by 0.1
            // of their width, not by half.
            if (aspect > 0.28f && style.widthStretch > 1.1f)
                q = w * 0.100000024f;
            // These two glyphs are never drawn smaller than 0.05 of the screen height.
            const float share = h / 480.0f;
            if ((byte == 189 || byte == 190) && share > 0.0f && share < 0.05f) {
                // Replaces the stretches set above. A height of 12 is a share of 0.025, so k is 1
                // and the box doubles to 24, which is 0.05 of 480.
                const float k = 0.05f / share - 1.0f;
                q = k * w;
                r = k * h;
            }
        }
        const float left = (pen + offset - q / 2.0f - 320.0f) * squeeze + 320.0f;
        const float right = (pen + offset + w + q / 2.0f - 320.0f) * squeeze + 320.0f;
        const float boxTop = top - r / 2.0f;
        const float bottom = top + h + r / 2.0f;

        const Text::GamepadIcon icon = Text::PlaceholderGamepadIcon(byte);
        if (icon.found) {
            // With icons switched off a bound placeholder draws nothing, yet the pen still moves
            // past it.
            if (style.icons && icon.width > 0.0f && icon.height > 0.0f) {
                // Fits the icon into the glyph's box in real pixels, keeping its proportions: a 64
                // x 32 icon in a 32 x 32 box is scaled by 0.5 to 32 x 16.
                const float scale = std::min((bottom - boxTop) * ky / icon.height, (right - left) * kx / icon.width);
                const float iw = icon.width * scale / kx;
                const float ih = icon.height * scale / ky;
                const float cx = (left + right) * 0.5f;
                const float cy = (boxTop + bottom) * 0.5f;
                if (!iconStateReady) {
                    iconState = Text::GamepadIconAtlas();
                    iconStateReady = true;
                }
                Render::UIFrame::AddQuad(frame, iconState, (cx - iw * 0.5f) / 640.0f, (cy - ih * 0.5f) / 480.0f,
                                         (cx + iw * 0.5f) / 640.0f, (cy + ih * 0.5f) / 480.0f, icon.left, icon.top,
                                         icon.right, icon.bottom, iconColour, 0.0f);
            }
        } else {
            const std::uint32_t colour = nominal <= 0.0f && IsGreyGlyph(byte) ? greyColour : style.colour;
            // Fonts without a nominal size are sampled with the rows swapped, the larger v at the
            // top of the box.
            const float vTop = nominal > 0.0f ? va : vb;
            const float vBottom = nominal > 0.0f ? vb : va;
            Render::UIFrame::AddQuad(frame, glyphState, left / 640.0f, boxTop / 480.0f, right / 640.0f,
                                     bottom / 480.0f, u0, vTop, u1, vBottom, colour, 0.0f);
        }
        // Icons advance by their glyph's width as well, which keeps the run equal to
        // ScreenTextWidth.
        pen += static_cast<float>(RunAdvance(*glyph, nominal, s));
    }
}

} // namespace Engine::UI
