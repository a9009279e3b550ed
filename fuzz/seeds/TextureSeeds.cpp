// Seeds of the texture readers: texture resources of each type (as resource packs with the palettes,
// font descriptors and textures they name), palettes, font descriptors, font files and DDS images.
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/PackWriter.h"
#include "support/TextureFixtures.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

using TextureBytes = std::vector<std::uint8_t>;
// Each texture seed is a pack that uses these same keys, so a resource that names the palette, the
// font or its own texture finds a record in the pack.
constexpr std::uint32_t SeedTextureKey = 0x12340001;
constexpr std::uint32_t SeedPaletteKey = 0x12340050;
constexpr std::uint32_t SeedFontKey = 0x12340060;

// The resource gets the shared texture key, so it can be stored under that key in a pack. The
// header takes the flags before the sizes, unlike the parameters here.
TextureBytes Texture(std::uint8_t type, std::uint8_t format, std::uint16_t w, std::uint16_t h,
                     const TextureBytes& payload, std::uint16_t flags = 0, std::uint32_t fontKey = 0) {
    return TextureResource({SeedTextureKey, type, format, flags, w, h, fontKey}, payload);
}

// Entry i is i, 2i, 3i and 255, so entry 15 is 15, 30, 45, 255 and no product overflows a byte.
// The 16 entries take 64 bytes, and the size passed is 4 more, 68.
TextureBytes Palette16() {
    TextureBytes entries;
    for (std::uint8_t i = 0; i < 16; ++i)
        entries.insert(entries.end(),
                       {i, static_cast<std::uint8_t>(i * 2), static_cast<std::uint8_t>(i * 3), 0xFF});
    return PaletteResource(SeedPaletteKey, entries, 68);
}

TextureBytes FontGlyphs() {
    const FontDescGlyph glyphs[] = {{65, 0, 0, 0.5f, 0.5f}, {66, 0.5f, 0.5f, 1, 1}};
    const FontDescSpacing spacing[] = {{65, 1, 2}};
    return FontDescriptorResource(glyphs, spacing, true);
}

// Choice: game + 3 * decode (0 full, 1 describe then complete, 2 slot load, 3 complete).
void TextureResourceSeeds(SeedWriter& out) {
    // The position of a seed in the list below decides its choice byte, so inserting or moving one
    // changes the game and decode of those after it.
    struct Seed {
        const char* name;
        TextureBytes resource;
    };
    // Six bytes are two pixels of 24 bits, which fits the 2 x 1 image that uses them.
    const TextureBytes bgr = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    // Six bytes are two colours of 24 bits. The image with this map has the indices 1, 0 and 7, so
    // its last index lies past the map.
    const TextureBytes map24 = {1, 2, 3, 4, 5, 6};
    const Seed seeds[] = {
        {"bitmap-24", Texture(1, 0, 2, 1, BitmapPayload(2, 2, 1, 24, 0, 0, {}, bgr))},
        {"bitmap-colour-map",
         Texture(1, 0, 3, 1, BitmapPayload(1, 3, 1, 8, 2, 24, map24, TextureBytes{1, 0, 7}))},
        {"bitmap-run-length",
         Texture(1, 0, 3, 1, BitmapPayload(10, 3, 1, 8, 0, 0, {}, TextureBytes{0x02, 1, 2, 3}))},
        {"bitmap-file-16",
         Texture(2, 48, 2, 1, BitmapFilePayload(2, 1, 16, TextureBytes{0x1F, 0x80, 0xE0, 0x03}))},
        {"shared-descriptor",
         Texture(4, 0, 1, 1,
                 ByteWriter().U32(1).U32(2).U32(0x99).U32(0xABCD).Fill(32).U32(7).Fill(12).Take())},
        {"procedural-ripples",
         Texture(5, 0, 0, 0, ByteWriter().U32(12).U8(1).U8(0).U16(16).U16(16).U16(1).Take())},
        {"procedural-glow",
         Texture(5, 0, 0, 0, ByteWriter().U32(12).U8(2).U8(0).U16(16).U16(16).U16(1).Take())},
        {"raw-32", Texture(6, 16, 1, 1, TextureBytes{1, 2, 3, 4})},
        {"raw-index-8", Texture(6, 64, 2, 2, TextureBytes{1, 2, 3, 4})},
        {"reference", Texture(7, 0, 4, 4, ByteWriter().U32(0x99).U32(SeedPaletteKey).Take())},
        {"animation",
         Texture(9, 0, 1, 1, ByteWriter().Fill(6).U8(2).U32(0x99).U16(4).U32(SeedTextureKey).U16(6).Take())},
        {"level-chain-dxt1", LevelChainResource(SeedTextureKey, 1, 5, 16, 16, 5, 0, TextureBytes(256, 0x5A))},
        {"level-chain-indexed",
         LevelChainResource(SeedTextureKey, 1, 1, 4, 4, 1, SeedPaletteKey, TextureBytes(16, 3))},
        {"level-chain-32-two-levels",
         LevelChainResource(SeedTextureKey, 3, 0, 2, 2, 2, 0, TextureBytes(32, 9))},
        {"font-texture", Texture(6, 16, 2, 2, TextureBytes(16, 0xFF), 0x40, SeedFontKey)},
    };
    // The 1 x 1 texture under key 0x99 is what the shared descriptor, the reference and the
    // animation name.
    const TextureBytes other = TextureResource({0x99, 6, 16, 0, 1, 1, 0}, TextureBytes{9, 9, 9, 9});
    int n = 0;
    for (const Seed& seed : seeds) {
        // A fresh pack for each seed holds the same four keys; only the record under the texture
        // key differs between seeds.
        PackWriter pack;
        pack.Record(SeedTextureKey, seed.resource).Record(0x99, other).Record(SeedPaletteKey, Palette16());
        pack.Record(SeedFontKey, FontGlyphs());
        // The game changes with every seed and the decode after every third, so twelve seeds go
        // through all pairs. Seed 4 gives 1 + 3 * 1 = 4, seed 11 gives 2 + 3 * 3 = 11, and seed 12
        // starts again at 0.
        const auto choice = static_cast<std::uint8_t>(n % 3 + 3 * (n / 3 % 4));
        out.Add("texture", seed.name, pack.Take(), choice);
        ++n;
    }
}

// Choice: index kind and size of the record expanded through the palette.
void PaletteSeeds(SeedWriter& out) {
    // The small list has three bytes for each entry, 48 in all, and the large one four, 1024 in
    // all. The sizes passed with the first four palettes are their entry bytes plus 4: 52, 68, 772
    // and 1028.
    TextureBytes entries16, entries256;
    for (int i = 0; i < 16; ++i)
        entries16.insert(entries16.end(), {static_cast<std::uint8_t>(i), 2, 3});
    for (int i = 0; i < 256; ++i)
        entries256.insert(entries256.end(),
                          {static_cast<std::uint8_t>(i), 2, 3, static_cast<std::uint8_t>(255 - i)});
    out.Add("palette", "16-rgb", PaletteResource(0x0A000001, entries16, 52), 0x13);
    out.Add("palette", "16-rgba", Palette16(), 0x22);
    // The first 768 bytes of the four-byte entries serve as 256 triples. They do not line up with
    // the entries: the second triple is 255, 1, 2, beginning with the fourth byte of entry 0.
    out.Add("palette", "256-rgb",
            PaletteResource(0x0A000002, TextureBytes(entries256.begin(), entries256.begin() + 768), 772),
            0x35);
    out.Add("palette", "256-rgba", PaletteResource(0x0A000003, entries256, 1028), 0x44);
    // The entries are the same as in the seed above; besides the key, only the size passed
    // differs.
    out.Add("palette", "256-rgba-block", PaletteResource(0x0A000004, entries256, 2180), 0x57);
}

// Choice: game, texture and display sizes.
void FontDescriptorSeeds(SeedWriter& out) {
    // The codes rise but leave gaps. The spacing list below covers only 65 and 200, so code 32 has
    // a glyph without spacing, and 200 has a negative value.
    const FontDescGlyph glyphs[] = {
        {32, 0, 0, 0.1f, 0.1f}, {65, 0.1f, 0, 0.2f, 0.1f}, {200, 0.5f, 0.5f, 1, 1}};
    const FontDescSpacing spacing[] = {{65, 1, 2}, {200, -1, 0}};
    out.Add("font_descriptor", "glyphs-game1", FontDescriptorResource(glyphs, {}, false), 1 + 4 * 3);
    // The choice byte is 2 + 8 + 32 = 42; the other two seeds give 13 and 12.
    out.Add("font_descriptor", "spacing-game2", FontDescriptorResource(glyphs, spacing, true),
            2 + 4 * 2 + 32 * 1);
    // Two extra words, eight bytes, follow the descriptor.
    out.Add("font_descriptor", "trailing-game0",
            FontDescriptorResource(glyphs, {}, false, ByteWriter().U32(5).U32(0xFFFFFFFF).Take()), 0 + 4 * 3);
}

// Choice: pixel kind of the page textures, and whether their sizes match the file.
void FontFileSeeds(SeedWriter& out) {
    // The 224 glyphs take the codes 32 to 255, since the last index is 223. All have the same
    // advance and corners, so only the code tells them apart.
    std::vector<FontGlyphRecord> glyphs(224);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].code = static_cast<std::uint16_t>(32 + i);
        glyphs[i].advance = 1;
        glyphs[i].right = 0.25f;
        glyphs[i].bottom = 0.5f;
    }
    out.Add("font_file", "single-page", SinglePageFontFile(24, 4, 2, glyphs, TextureBytes(8, 0x80)), 0);

    MultiPageFont font;
    font.sizeValue = 54;
    font.blockLength = 5;
    font.glyphs = {PageGlyph(0, 0, 0, 0.5f, 0.5f, 1), PageGlyph(1, 0, 0, 1, 1, 2),
                   PageGlyph(0, 0.5f, 0.5f, 1, 1, 3)};
    // Both tables start as 256 zeros and get one entry each: 1 for 'A' in the first, 2 at 0x10 in
    // the second. Both values stay below the number of glyphs, three.
    std::vector<std::uint16_t> page0(256, 0), page1(256, 0);
    page0['A'] = 1;
    page1[0x10] = 2;
    font.codePages[0] = page0;
    font.codePages[1] = page1;
    font.pageSizes = {{64, 32}, {64, 16}};
    // The same font is written twice, and only the choice byte differs. Both seeds must be added
    // before the font is cut down below.
    out.Add("font_file", "two-pages-colour", MultiPageFontFile(font), 0);
    out.Add("font_file", "two-pages-dxt5", MultiPageFontFile(font), 2);
    // One page size, one glyph and one code table are left. The three edits belong together: the
    // glyph that stays is the first, which lies on page 0, the page that is kept.
    font.pageSizes = {{16, 16}};
    font.glyphs.resize(1);
    font.codePages.erase(1);
    out.Add("font_file", "one-page-dxt1", MultiPageFontFile(font), 1);
}

void DdsSeeds(SeedWriter& out) {
    // Block compression rounds each level up to whole 4 x 4 blocks of 8 bytes here. The 8 x 8
    // level has four blocks, and the 4 x 4, 2 x 2 and 1 x 1 levels one each: 32 + 8 + 8 + 8 = 56
    // bytes.
    out.AddWhole("dds", "dxt1", DdsImage("DXT1", 8, 8, 4, TextureBytes(8 * 4 + 8 + 8 + 8, 0x11)));
    out.AddWhole("dds", "dxt3", DdsImage("DXT3", 4, 4, 1, TextureBytes(16, 0x22)));
    // DXT5 blocks have 16 bytes, and each of the three levels from 4 x 4 down to 1 x 1 takes one
    // block, so the payload is 48 bytes.
    out.AddWhole("dds", "dxt5", DdsImage("DXT5", 4, 4, 3, TextureBytes(48, 0x33)));
}

} // namespace

// Each call adds its seeds to the same writer, and none uses the result of another.
void WriteTextureSeeds(SeedWriter& out) {
    TextureResourceSeeds(out);
    PaletteSeeds(out);
    FontDescriptorSeeds(out);
    FontFileSeeds(out);
    DdsSeeds(out);
}

} // namespace Karnwick::Fuzz
