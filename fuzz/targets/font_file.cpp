// Font files: the single-page form decoded into a texture, and the multi-page form parsed and stacked
// into an atlas from page textures of the sizes it names.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "resources/textures/Fonts.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>

namespace tx = Engine::Resource::Textures;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(font_file) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);

    std::unique_ptr<tx::Texture> single = tx::NewTexture();
    if (tx::DecodeFontTexture(input.data, *single))
        Check(single->pixels.size() == std::size_t{single->width} * single->height * 4u, "32-bit pixels");

    const tx::FontFile font = tx::ParseFontFile(input.data);
    const std::vector<std::uint16_t> codes = tx::FontGlyphCodes(input.data);
    Check(font.valid || codes.empty(), "an invalid file has no glyph codes");
    const std::size_t pageCount = tx::FontFilePageCount(input.data, font);
    if (pageCount == 0 || pageCount > 16)
        return 0;

    // Page textures of the sizes the file gives (or, as the choice byte asks, one size off), each
    // within 4 MiB; the pixel kind from the choice byte.
    const std::uint32_t kinds[] = {tx::PixelsColour32, tx::PixelsDxt1, tx::PixelsDxt3, tx::PixelsIndex8};
    const std::uint32_t kind = kinds[input.choice & 3];
    const std::uint32_t off = input.choice >> 2 & 1;
    std::vector<std::unique_ptr<tx::Texture>> pages;
    std::vector<const tx::Texture*> pointers;
    for (std::size_t i = 0; i < pageCount; ++i) {
        const std::uint8_t* listed = input.data.data() + font.trailer + 9 + i * 4;
        auto page = tx::NewTexture();
        page->pixelKind = kind;
        page->width = std::max(1u, static_cast<std::uint32_t>(listed[0] | listed[1] << 8)) + off;
        page->height = std::max(1u, static_cast<std::uint32_t>(listed[2] | listed[3] << 8));
        const std::size_t blocksWide = (page->width + 3) / 4, blocksHigh = (page->height + 3) / 4;
        const std::size_t bytesNeeded = kind == tx::PixelsColour32
                                            ? std::size_t{page->width} * page->height * 4
                                        : kind == tx::PixelsDxt1 ? blocksWide * blocksHigh * 8
                                                                 : blocksWide * blocksHigh * 16;
        if (bytesNeeded > (4u << 20))
            return 0;
        page->pixels.assign(bytesNeeded, 0x5A);
        pointers.push_back(page.get());
        pages.push_back(std::move(page));
    }
    std::unique_ptr<tx::Texture> atlas = tx::NewTexture();
    tx::BuildFontTexture(input.data, pointers, codes, *atlas);
    return 0;
}
