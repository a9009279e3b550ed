/*
 * Builds the byte images of textures, bitmaps, palettes, fonts and DDS files by appending fields
 * to a ByteWriter, so the order of the chained calls is the layout itself. TextureHeader returns
 * its writer still open, and TextureResource and LevelChainResource carry on behind those 36
 * bytes; the functions returning vectors end with Take. Sizes and counts mostly go out as the
 * caller gives them, without a check against the bytes that follow. StoreTexture works on the live
 * texture store instead and undoes its changes when it goes out of scope.
 */
#include "support/TextureFixtures.h"

#include "resources/textures/TextureStore.h"

namespace Karnwick::Testing {

// The flag word lands at 8, the type at 10, the format byte at 11 and the size at 12 and 14. The
// font descriptor key at 20 comes right before the three marker words.
ByteWriter TextureHeader(const TextureHeaderFields& f) {
    ByteWriter w;
    w.U32(f.key).U32(0).U16(f.flagWord).U8(f.type).U8(f.formatByte).U16(f.width).U16(f.height).U32(0);
    w.U32(f.fontDescriptorKey).U32(0xCAD01234).U32(0x00FF00FF).U32(0xC0DEC0DE);
    return w;
}

// Also 36 bytes, with the size at 12 and 14 as in the marked form, but bytes 8 to 11 stay zero.
ByteWriter PlainTextureHeader(std::uint32_t key, std::uint8_t type, std::uint16_t flagWord,
                              std::uint16_t width, std::uint16_t height) {
    ByteWriter w;
    // The type takes the top four bits of the word at 4, so type 1 with flag word 0x1A gives
    // 0x1000001A. Only the low four bits of a type survive the shift.
    w.U32(key)
        .U32(static_cast<std::uint32_t>(type) << 28 | flagWord)
        .U16(0)
        .U8(0)
        .U8(0)
        .U16(width)
        .U16(height);
    w.U32(0).U32(0).U32(0).U32(0).U32(0);
    return w;
}

std::vector<std::uint8_t> TextureResource(const TextureHeaderFields& fields,
                                          std::span<const std::uint8_t> payload) {
    return TextureHeader(fields).Bytes(payload).Take();
}

std::vector<std::uint8_t> BitmapPayload(std::uint8_t imageKind, std::uint16_t width, std::uint16_t height,
                                        std::uint8_t bitsPerPixel, std::uint16_t mapLength,
                                        std::uint8_t mapBits, std::span<const std::uint8_t> mapBytes,
                                        std::span<const std::uint8_t> data) {
    ByteWriter w;
    // The map flag follows mapLength, not mapBytes; a caller has to keep the two in step if the
    // pixel data is to start where the header implies.
    w.U8(0).U8(mapLength ? 1 : 0).U8(imageKind).U16(0).U16(mapLength).U8(mapBits).U16(0).U16(0);
    w.U16(width).U16(height).U8(bitsPerPixel).U8(0);
    return w.Bytes(mapBytes).Bytes(data).Take();
}

std::vector<std::uint8_t> BitmapFilePayload(std::uint16_t width, std::uint16_t height,
                                            std::uint8_t bitsPerPixel, std::span<const std::uint8_t> data) {
    ByteWriter w;
    // "BM" and 16 bytes put the width at 18 and the height at 22, each followed by a zero upper
    // half. The bit count is at 28, and the last 25 bytes fill up to 54.
    w.Bytes(std::string_view("BM")).Fill(16);
    w.U16(width).U16(0).U16(height).U16(0).U16(1).U8(bitsPerPixel).Fill(25);
    return w.Bytes(data).Take();
}

std::vector<std::uint8_t> LevelChainResource(std::uint32_t key, std::uint32_t version,
                                             std::uint32_t formatCode, std::uint16_t width,
                                             std::uint16_t height, std::uint8_t mipCount,
                                             std::uint32_t paletteKey, std::span<const std::uint8_t> data) {
    ByteWriter w = TextureHeader({key, 10, 0, 0, width, height, 0});
    // The byte at 52 holds the levels below the top one, so a mipCount of 4 is written as 3. A
    // mipCount of 0 would wrap to 255.
    w.U32(version).U32(formatCode).U32(width).U32(height).U8(static_cast<std::uint8_t>(mipCount - 1)).Fill(3);
    if (version > 2)
        w.U32(0);
    // The palette key comes after the optional version word, so both conditions move the data:
    // version 3 with format code 1 has the key at 60 and data at 64, while version 2 with format
    // code 5 has data at 56.
    if (formatCode == 1 || formatCode == 2)
        w.U32(paletteKey);
    return w.Bytes(data).Take();
}

std::vector<std::uint8_t> PaletteResource(std::uint32_t key, std::span<const std::uint8_t> entryBytes,
                                          std::size_t totalSize) {
    ByteWriter w;
    w.U32(key).Bytes(entryBytes);
    // totalSize includes the four key bytes. It is a minimum: entries that already exceed it are
    // kept whole.
    if (w.Size() < totalSize)
        w.Fill(totalSize - w.Size());
    return w.Take();
}

std::vector<std::uint8_t> FontDescriptorResource(std::span<const FontDescGlyph> glyphs,
                                                 std::span<const FontDescSpacing> spacing, bool spacingWord,
                                                 std::span<const std::uint8_t> trailing) {
    ByteWriter w;
    w.Bytes(std::string_view("FONTDESC")).U32(spacingWord ? 1 : 0);
    for (const FontDescGlyph& g : glyphs)
        w.U32(g.code).F32(g.left).F32(g.top).F32(g.right).F32(g.bottom);
    w.U32(0xFFFFFFFF);
    // The spacing terminator depends on spacingWord alone. A set word with no records still writes
    // it, and records given with a clear word end without one.
    if (!spacing.empty() || spacingWord) {
        for (const FontDescSpacing& s : spacing)
            w.U32(s.code).F32(s.leftExtra).F32(s.rightExtra);
        if (spacingWord)
            w.U32(0xFFFFFFFF);
    }
    return w.Bytes(trailing).Take();
}

// A record takes 23 bytes: seven single-byte or code bytes and four floats. The casts keep the bit
// pattern of negative offsets, so -1 is stored as 0xFF.
void WriteGlyphRecord(ByteWriter& out, const FontGlyphRecord& g) {
    out.U16(g.code).U8(g.width).U8(g.height).U8(static_cast<std::uint8_t>(g.xOffset));
    out.U8(static_cast<std::uint8_t>(g.yOffset))
        .U8(g.advance)
        .F32(g.left)
        .F32(g.top)
        .F32(g.right)
        .F32(g.bottom);
}

FontGlyphRecord PageGlyph(float page, float left, float top, float right, float bottom, std::uint8_t advance) {
    FontGlyphRecord g;
    // Page 2 with left 0.25 gives 2.25, so the whole part names the page and the fraction the
    // place on it.
    g.left = page + left;
    g.top = page + top;
    g.right = page + right;
    g.bottom = page + bottom;
    g.advance = advance;
    return g;
}

std::vector<std::uint8_t> SinglePageFontFile(std::uint8_t sizeValue, std::uint16_t width,
                                             std::uint16_t height, std::span<const FontGlyphRecord> glyphs,
                                             std::span<const std::uint8_t> coverage) {
    ByteWriter w;
    w.CString("Tarvo Font").U32(110).Fill(64).U8(sizeValue).Fill(4);
    // All 224 records are written whatever the length of glyphs: missing ones are zero, extra ones
    // are ignored, and the code is overwritten from the position. Records start at 84, so the
    // coverage begins at 84 + 224 * 23 + 12 = 5248.
    for (std::size_t i = 0; i < 224; ++i) {
        FontGlyphRecord g = i < glyphs.size() ? glyphs[i] : FontGlyphRecord{};
        g.code = static_cast<std::uint16_t>(i + 32);
        WriteGlyphRecord(w, g);
    }
    w.Fill(8).U16(width).U16(height);
    return w.Bytes(coverage).Take();
}

std::vector<std::uint8_t> MultiPageFontFile(const MultiPageFont& font) {
    ByteWriter w;
    w.CString("Tarvo Font").U32(0xABCD008F).Fill(64).U32(font.blockLength).Fill(font.blockLength);
    // 83 + S: one byte, the size value at 84 + S, eight bytes, the glyph count at 93 + S.
    w.U8(0).U8(font.sizeValue).Fill(8).U16(static_cast<std::uint16_t>(font.glyphs.size()));
    for (const FontGlyphRecord& g : font.glyphs)
        WriteGlyphRecord(w, g);
    // An absent page costs one byte, a present one 513. Presence is decided by the map having an
    // entry, and a short list is padded with index 0.
    for (int page = 0; page < 256; ++page) {
        auto it = font.codePages.find(static_cast<std::uint8_t>(page));
        if (it == font.codePages.end()) {
            w.U8(0);
            continue;
        }
        w.U8(1);
        for (int i = 0; i < 256; ++i)
            w.U16(i < static_cast<int>(it->second.size()) ? it->second[static_cast<std::size_t>(i)] : 0);
    }
    w.Fill(8).U8(static_cast<std::uint8_t>(font.pageSizes.size()));
    for (const auto& [pw, ph] : font.pageSizes)
        w.U16(pw).U16(ph);
    return w.Fill(10).Take();
}

std::vector<std::uint8_t> DdsImage(const char (&fourCc)[5], std::uint32_t width, std::uint32_t height,
                                   std::uint32_t mipCount, std::span<const std::uint8_t> data) {
    ByteWriter w;
    // The DDS header stores height before width. The mip count lands at 28 and the pixel format
    // block at 76, with its four-character code at 84.
    w.Bytes(std::string_view("DDS ")).U32(124).U32(0x1007).U32(height).U32(width).U32(0).U32(0).U32(mipCount);
    w.Fill(44);
    w.U32(32).U32(0x4).Bytes(std::string_view(fourCc, 4)).Fill(20);
    w.Fill(20);
    return w.Bytes(data).Take();
}

// ownStore_ is settled before any store is made, so a store that already existed is left standing
// by the destructor.
StoreTexture::StoreTexture(std::uint32_t key, std::uint32_t width, std::uint32_t height)
    : key_(key), ownStore_(Engine::Resource::Textures::CurrentStore() == nullptr) {
    if (ownStore_)
        Engine::Resource::Textures::CreateStore();
    auto texture = Engine::Resource::Textures::NewTexture();
    texture->key = key;
    texture->type = 1;
    texture->width = width;
    texture->height = height;
    // Four bytes per pixel, alpha included, all 0x80; the size_t keeps the product from being
    // computed in 32 bits.
    texture->pixels.assign(std::size_t{width} * height * 4, 0x80);
    Engine::Resource::Textures::InsertTexture(std::move(texture));
}

StoreTexture::~StoreTexture() {
    Engine::Resource::Textures::RemoveTexture(key_);
    if (ownStore_)
        Engine::Resource::Textures::DestroyStore();
}

} // namespace Karnwick::Testing
