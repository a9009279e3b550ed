// The demo's font: letters of the engine's pixel alphabet drawn twice their size into 12 x 16 cells, as the
// menu pack's font and as the world's sign font.
#include "support/DemoFolder.h"

#include "support/TextureFixtures.h"
#include "ui/icons/PixelAlphabet.h"

#include <string_view>

namespace Karnwick::Testing {
namespace {

constexpr std::uint32_t FontWidth = 128;
constexpr std::uint32_t FontHeight = 64;
constexpr std::uint32_t CellWidth = 12;
constexpr std::uint32_t CellHeight = 16;
constexpr std::uint32_t DescriptorKey = 0x2F008575u;
// A character's index picks its cell, ten to a row: 'A' is index 1 at texel (12, 0), '9' is index
// 36 at (72, 48). Four rows of 16 fill the height, so 40 cells fit and lit pixels of a 41st
// character would land past the end of the texels.
constexpr std::string_view Characters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";

} // namespace

// Paints the glyphs into a sheet that starts fully transparent and lists every cell for the
// descriptor. The texture's header carries descriptorKey, so the caller has to store the returned
// descriptor under that same key.
DemoFontResources DemoFont(std::uint32_t textureKey, std::uint32_t descriptorKey) {
    std::vector<std::uint8_t> pixels(std::size_t{FontWidth} * FontHeight * 4, 0);
    std::vector<FontDescGlyph> glyphs;
    for (std::size_t i = 0; i < Characters.size(); ++i) {
        const std::uint32_t left = static_cast<std::uint32_t>(i % 10) * CellWidth;
        const std::uint32_t bottom = static_cast<std::uint32_t>(i / 10) * CellHeight;
        const auto rows = Engine::Text::PixelGlyph(Characters[i]);
        for (int r = 0; r < Engine::Text::PixelGlyphHeight; ++r)
            for (int c = 0; c < Engine::Text::PixelGlyphWidth; ++c) {
                // The highest of a row's PixelGlyphWidth bits is its leftmost column.
                if (!(rows[static_cast<std::size_t>(r)] >> (Engine::Text::PixelGlyphWidth - 1 - c) & 1))
                    continue;
                // For r = 0 the 2 x 2 block fills rows bottom + 14 and bottom + 13, for r = 1 rows
                // bottom + 12 and bottom + 11; c = 0 fills columns left + 1 and left + 2. Row
                // bottom + 15 and column left stay empty.
                for (std::uint32_t dy = 0; dy < 2; ++dy)
                    for (std::uint32_t dx = 0; dx < 2; ++dx) {
                        // The letter's top row lies at the cell's larger rows.
                        const std::uint32_t y = bottom + 15 - static_cast<std::uint32_t>(r) * 2 - dy - 1;
                        const std::uint32_t x = left + 1 + static_cast<std::uint32_t>(c) * 2 + dx;
                        std::uint8_t* texel = pixels.data() + (std::size_t{y} * FontWidth + x) * 4;
                        texel[0] = texel[1] = texel[2] = texel[3] = 0xFF;
                    }
            }
        // For 'A' this gives 12 / 128 = 0.09375 to 24 / 128 = 0.1875 across, and 0 to 16 / 64 =
        // 0.25 in v.
        const FontDescGlyph cell{static_cast<std::uint32_t>(static_cast<unsigned char>(Characters[i])),
                                 static_cast<float>(left) / FontWidth,
                                 static_cast<float>(bottom) / FontHeight,
                                 static_cast<float>(left + CellWidth) / FontWidth,
                                 static_cast<float>(bottom + CellHeight) / FontHeight};
        glyphs.push_back(cell);
        // Small letters reuse the capital's cell, so 'B' (66) is listed again as 'b' (98).
        if (Characters[i] >= 'A' && Characters[i] <= 'Z') {
            FontDescGlyph small = cell;
            small.code = cell.code - 'A' + 'a';
            glyphs.push_back(small);
        }
    }
    return {TextureResource({textureKey, 6, 16, 0x40, static_cast<std::uint16_t>(FontWidth),
                             static_cast<std::uint16_t>(FontHeight), descriptorKey},
                            pixels),
            FontDescriptorResource(glyphs, {}, false)};
}

std::vector<std::uint8_t> DemoMenuPack() {
    const DemoFontResources font = DemoFont(DemoMenuFontKey, DescriptorKey);
    // As packs hold textures: the record twice (the second is the one decoded), the glyph table after it.
    return PackWriter()
        .Record(DemoMenuFontKey, font.texture)
        .Record(DemoMenuFontKey, font.texture)
        .Record(DescriptorKey, font.descriptor)
        .Take();
}

} // namespace Karnwick::Testing
