// The ink measurement of the bitmap face: which texture rows of each glyph cell hold ink, where the
// baseline lies in the cells and how far ink rises above and falls below it.
#include "ui/faces/BitmapFace.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace Engine::UI {
namespace {

using Resource::Textures::FontGlyph;
using Resource::Textures::Texture;

// Texels whose alpha is below this count as empty.
constexpr std::uint8_t InkAlpha = 9;
// Letters that sit on the baseline without descenders: where their ink ends below is the baseline.
constexpr std::string_view BaselineLetters = "ABDEFHIKLMNRTUVWXZabdefhiklmnrtuvwxz";

// round(extent x fraction) clamped to 0..extent.
std::uint32_t Edge(std::uint32_t extent, float fraction) {
    const double value = std::round(static_cast<double>(extent) * static_cast<double>(fraction));
    return static_cast<std::uint32_t>(std::clamp(value, 0.0, static_cast<double>(extent)));
}

// The row above which the cell's ink lies: its top row number in the texture.
float CellTop(const Texture& font, const FontGlyph& glyph) {
    return static_cast<float>(font.height) * std::max(glyph.top, glyph.bottom);
}

} // namespace

Bitmap::GlyphInk Bitmap::ScanGlyphInk(const Texture& font, const FontGlyph& glyph) {
    const std::uint32_t x0 = Edge(font.width, std::min(glyph.left, glyph.right));
    const std::uint32_t x1 = Edge(font.width, std::max(glyph.left, glyph.right));
    const std::uint32_t y0 = Edge(font.height, std::min(glyph.top, glyph.bottom));
    const std::uint32_t y1 = Edge(font.height, std::max(glyph.top, glyph.bottom));
    GlyphInk ink;
    const std::size_t stride = std::size_t{font.width} * 4;
    for (std::uint32_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = font.pixels.data() + y * stride;
        bool inked = false;
        for (std::uint32_t x = x0; x < x1 && !inked; ++x)
            inked = row[x * 4 + 3] >= InkAlpha;
        if (!inked)
            continue;
        if (!ink.found)
            ink.start = static_cast<float>(y);
        ink.end = static_cast<float>(y + 1);
        ink.found = 1;
    }
    return ink;
}

Bitmap::InkMeasure Bitmap::MeasureInk(const Texture& font) {
    InkMeasure measure;
    InkBlock& block = measure.block;
    for (int code = 32; code < 256; ++code)
        if (font.font.glyphs[code].defined)
            block.glyphs[code] = ScanGlyphInk(font, font.font.glyphs[code]);

    // The baseline depth below the cell top that most reference letters share, the smallest on a tie.
    std::map<float, int> depths;
    for (const char letter : BaselineLetters) {
        const auto code = static_cast<unsigned char>(letter);
        const GlyphInk& ink = block.glyphs[code];
        if (ink.found)
            ++depths[std::round(CellTop(font, font.font.glyphs[code]) - ink.start)];
    }
    if (depths.empty())
        return measure;
    int best = 0;
    for (const auto& [depth, count] : depths)
        if (count > best) {
            best = count;
            block.baselineDepth = depth;
        }

    for (int code = 33; code <= 126; ++code) {
        const GlyphInk& ink = block.glyphs[code];
        if (!ink.found)
            continue;
        const float baselineRow = CellTop(font, font.font.glyphs[code]) - block.baselineDepth;
        block.inkAscent = std::max(block.inkAscent, ink.end - baselineRow);
        block.inkDescent = std::max(block.inkDescent, baselineRow - ink.start);
    }
    measure.valid = block.inkAscent > 0.0f;
    return measure;
}

} // namespace Engine::UI
