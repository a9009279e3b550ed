// Menu texts come from files: DrawText and WrapText over any bytes and widths, with a bitmap menu font
// (its glyph table taken from the input) and with DejaVuSans as a TrueType font set. Every vertex is
// finite and there are at most two passes of six vertices per byte of the expanded text. Input: a 4-byte
// width (a float's bits), 64 bytes of glyph table seed, then the text; the choice byte picks the font
// kind (bit 0), the alignment (bits 1 and 2), the shadow (bit 3) and the frame size (bits 4 to 7).
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "resources/textures/Texture.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/text/DrawText.h"
#include "ui/text/TextLayout.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

using Karnwick::Fuzz::Check;

namespace {

constexpr std::size_t GlyphSeedBytes = 64;

// A 32 x 32 bitmap font whose glyph entries (present flag, edges, bearings, metrics) come from the seed
// bytes, cycled over the 256 codes; nominal size 0 or 48 by the seed's first byte.
Engine::Resource::Textures::Texture SeededFont(std::span<const std::uint8_t> seed) {
    Engine::Resource::Textures::Texture font;
    font.width = 32;
    font.height = 32;
    font.font.valid = 1;
    font.font.sizeValue = seed.empty() || (seed[0] & 1) == 0 ? 0.0f : 48.0f;
    font.pixels.assign(32 * 32 * 4, 0xFF);
    if (seed.empty())
        return font;
    const auto value = [&](std::size_t i) { return static_cast<float>(seed[i % seed.size()]) / 64.0f - 1.0f; };
    for (std::size_t code = 0; code < 256; ++code) {
        auto& g = font.font.glyphs[code];
        const std::size_t at = code * 7;
        g.defined = (seed[at % seed.size()] & 3) != 0;
        g.left = value(at + 1);
        g.top = value(at + 2);
        g.right = value(at + 3);
        g.bottom = value(at + 4);
        g.leftExtra = value(at + 5) * 0.1f;
        g.rightExtra = value(at + 6) * 0.1f;
        g.advance = value(at + 1) * 64.0f;
        g.width = value(at + 2) * 64.0f;
        g.height = value(at + 3) * 64.0f;
        g.xOffset = value(at + 4) * 16.0f;
        g.yOffset = value(at + 5) * 16.0f;
    }
    return font;
}

Engine::UI::FontSet& DejaVuSet() {
    static Engine::UI::FontSet set({Karnwick::Testing::DejaVuSansPath().string()});
    return set;
}

} // namespace

KARNWICK_FUZZ_READER(text_layout) {
    Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    if (input.data.size() < 4 + GlyphSeedBytes)
        return 0;
    const float maxWidth = std::bit_cast<float>(Karnwick::Fuzz::TakeU32(input.data));
    const std::span<const std::uint8_t> seed = input.data.first(GlyphSeedBytes);
    const std::string_view text(reinterpret_cast<const char*>(input.data.data()) + GlyphSeedBytes,
                                input.data.size() - GlyphSeedBytes);

    const Engine::Resource::Textures::Texture bitmap = SeededFont(seed);
    Engine::UI::TextFont font;
    if ((input.choice & 1) == 0) {
        font.menuFont = &bitmap;
        font.valid = true;
    } else {
        font.fontSet = &DejaVuSet();
        font.layoutFace = font.fontSet->FaceForSize(Engine::UI::LayoutFacePixels);
        font.valid = font.layoutFace != nullptr;
    }

    const std::string wrapped = Engine::UI::WrapText(font, text, 0.05f, maxWidth, false);
    Check(wrapped.size() <= text.size(), "wrapping never lengthens a text");

    Engine::Render::UIFrame frame;
    frame.width = 64u << (input.choice >> 4 & 3);
    frame.height = (input.choice & 0x80) != 0 ? 0u : frame.width * 3 / 4;
    Engine::UI::DrawContext context;
    context.frame = &frame;
    context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
    Engine::UI::TextStyle style;
    style.alignment = input.choice >> 1 & 3;
    style.shadow = input.choice >> 3 & 1;
    Engine::UI::DrawTextWithFont(context, font, text, {0.1f, 0.1f}, style, maxWidth);
    Check(frame.vertices.size() <= text.size() * 12, "at most two quads per byte");
    for (const Engine::Render::UIFrame::Vertex& v : frame.vertices)
        Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v),
              "finite vertices");
    const Engine::UI::Rect ink = Engine::UI::TextInkBounds(font, text, 0.05f, 0.05f, false, style.alignment);
    Check(std::isfinite(ink.x) && std::isfinite(ink.w), "finite ink bounds");
    Engine::UI::EndTextFrame();
    return 0;
}
