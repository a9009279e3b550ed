/*
 * Reads three font formats into glyph tables. ParseFontDescriptor walks lists of glyph rectangles
 * for a texture held elsewhere, while DecodeFontTexture makes both pixels and table from one file.
 * For the multi-page format, ParseFontFile finds the offsets that FontFilePageCount,
 * FontGlyphCodes and BuildFontTexture then rely on, so they must be given the same bytes.
 * BuildFontTexture maps 256 slots to glyph records, stacks the pages and converts page coordinates
 * to atlas coordinates. Both texture builders fill a separate record and assign it to out last.
 */
#include "resources/textures/Fonts.h"

#include "core/AppState.h"
#include "core/strings/GlyphCodeListLimit.h"
#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Resource::Textures {
namespace {

// Stands where a glyph code would be to end a descriptor list, and must also be the resource's
// last word.
constexpr std::uint32_t Terminator = 0xFFFFFFFF;
constexpr char FontMagic[] = "Tarvo Font"; // with its NUL: 11 bytes

bool HasFontMagic(std::span<const std::uint8_t> file) {
    return file.size() >= sizeof FontMagic && std::memcmp(file.data(), FontMagic, sizeof FontMagic) == 0;
}

// NaN makes every comparison false, so the rejecting range tests in the callers would let it
// through without this check.
bool Finite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The byte fields of a 23-byte glyph record: width, height, x and y offset (signed), advance.
void CopyGlyphBytes(const std::uint8_t* record, FontGlyph& glyph) {
    glyph.width = record[2];
    glyph.height = record[3];
    // The offsets are signed bytes: a stored 0xFE means -2.
    glyph.xOffset = static_cast<std::int8_t>(record[4]);
    glyph.yOffset = static_cast<std::int8_t>(record[5]);
    glyph.advance = record[6];
}

bool Fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
    // Compares the length with what is left after offset instead of adding the two, so a huge
    // value cannot wrap round and pass.
    return offset <= size && length <= size - offset;
}

} // namespace

FontDescriptor ParseFontDescriptor(std::span<const std::uint8_t> resource, std::uint32_t textureWidth,
                                   std::uint32_t textureHeight, std::uint32_t displayWidth,
                                   std::uint32_t displayHeight) {
    return ParseFontDescriptor(resource, textureWidth, textureHeight, displayWidth, displayHeight,
                               Core::CurrentGame());
}

FontDescriptor ParseFontDescriptor(std::span<const std::uint8_t> resource, std::uint32_t textureWidth,
                                   std::uint32_t textureHeight, std::uint32_t displayWidth,
                                   std::uint32_t displayHeight, int gameIndex) {
    if (textureWidth == 0 || textureHeight == 0)
        return {};
    // One zero side replaces both, so a display size of 512 x 0 also becomes the texture's size.
    if (displayWidth == 0 || displayHeight == 0) {
        displayWidth = textureWidth;
        displayHeight = textureHeight;
    }
    const std::size_t size = resource.size();
    const std::uint8_t* p = resource.data();
    // 16 bytes hold the 8-byte name, the word at 8 and one terminator. The size is tested first,
    // which keeps the reads after it in bounds.
    if (size < 16 || std::memcmp(p, "FONTDESC", 8) != 0 || LoadU32(p + size - 4) != Terminator)
        return {};
    const float tw = static_cast<float>(textureWidth);
    const float th = static_cast<float>(textureHeight);
    const float dw = static_cast<float>(displayWidth);
    const float dh = static_cast<float>(displayHeight);

    FontDescriptor descriptor;
    std::size_t pos = 12;
    for (;;) {
        if (!Fits(size, pos, 4))
            return {};
        const std::uint32_t code = LoadU32(p + pos);
        if (code == Terminator)
            break;
        // An entry is 20 bytes, a code and four floats; asking for 24 also makes sure that the
        // next code or terminator is there. The code range keeps the table index valid.
        if (!Fits(size, pos, 24) || code < 32 || code > 255)
            return {};
        const float left = LoadF32(p + pos + 4);
        const float top = LoadF32(p + pos + 8);
        const float right = LoadF32(p + pos + 12);
        const float bottom = LoadF32(p + pos + 16);
        if (!Finite(left, top, right, bottom))
            return {};
        FontGlyph glyph;
        glyph.defined = 1;
        // Left and top move in by half a texel, while right and bottom stay as stored. Advance and
        // height use the stored edges, so the shift does not shrink them: left 0.25 and right
        // 0.3125 at display width 256 give 0.0625 * 256 - 0.5 = 15.5.
        glyph.left = left + 0.5f / tw;
        glyph.top = top + 0.5f / th;
        glyph.right = right;
        glyph.bottom = bottom;
        glyph.advance = (right - left) * dw - 0.5f;
        glyph.height = (bottom - top) * dh - 0.5f;
        descriptor.glyphs[code] = glyph;
        pos += 20;
    }
    pos += 4;
    // For game index 0 the first list must end the resource. For other indexes a second list, the
    // extra spacing, follows when the word at 8 is not 0.
    if (gameIndex == 0) {
        if (pos != size)
            return {};
    } else if (LoadU32(p + 8) != 0) {
        for (;;) {
            if (!Fits(size, pos, 4))
                return {};
            const std::uint32_t code = LoadU32(p + pos);
            if (code == Terminator)
                break;
            // A spacing entry is 12 bytes, and again the next code word must fit behind it.
            if (!Fits(size, pos, 16) || code < 32 || code > 255)
                return {};
            const float leftExtra = LoadF32(p + pos + 4);
            float rightExtra = LoadF32(p + pos + 8);
            if (!std::isfinite(leftExtra) || !std::isfinite(rightExtra))
                return {};
            FontGlyph& glyph = descriptor.glyphs[code];
            // Spacing for a code without a glyph is still checked, then ignored.
            if (glyph.defined) {
                // For these two letters the right spacing is halved and made negative whatever its
                // sign: 0.02 and -0.02 both become -0.01.
                if (code == 'A' || code == 'a')
                    rightExtra = -std::fabs(rightExtra) * 0.5f;
                glyph.leftExtra = leftExtra;
                glyph.rightExtra = rightExtra;
            }
            pos += 12;
        }
    }
    // The extras are fractions of the display width: 0.01 and 0.005 at width 400 add 6 to the
    // advance. Adding them after both lists lets a repeated spacing entry replace the earlier one
    // instead of counting twice.
    for (FontGlyph& glyph : descriptor.glyphs) {
        if (glyph.defined)
            glyph.advance += (glyph.leftExtra + glyph.rightExtra) * dw;
    }
    descriptor.valid = 1;
    return descriptor;
}

bool DecodeFontTexture(std::span<const std::uint8_t> file, Texture& out) {
    if (file.size() < SinglePageFontHeaderSize || !HasFontMagic(file))
        return false;
    const std::uint8_t* p = file.data();
    if (LoadU32(p + 11) != 110)
        return false;
    const std::uint8_t sizeValue = p[79];
    const std::uint32_t width = LoadU16(p + 5244);
    const std::uint32_t height = LoadU16(p + 5246);
    if (sizeValue == 0 || width == 0 || height == 0)
        return false;
    // One coverage byte per pixel must fill the file exactly, so both missing and surplus bytes
    // fail.
    const std::size_t coverage = static_cast<std::size_t>(width) * height;
    if (file.size() != SinglePageFontHeaderSize + coverage)
        return false;

    std::unique_ptr<Texture> record = NewTexture();
    for (std::uint32_t i = 0; i < 224; ++i) {
        // The 224 records of 23 bytes fill offsets 84 to 5235, inside the header whose size was
        // checked above.
        const std::uint8_t* glyphRecord = p + 84 + i * FontGlyphRecordSize;
        // The records must stand in code order without gaps: record 0 holds code 32 and record 33
        // holds code 65.
        if (LoadU16(glyphRecord) != i + 32)
            return false;
        const float left = LoadF32(glyphRecord + 7);
        const float top = LoadF32(glyphRecord + 11);
        const float right = LoadF32(glyphRecord + 15);
        const float bottom = LoadF32(glyphRecord + 19);
        if (!Finite(left, top, right, bottom) || left < 0 || top < 0 || right > 1 || bottom > 1 ||
            left > right || top > bottom)
            return false;
        FontGlyph& glyph = record->font.glyphs[i + 32];
        glyph.defined = 1;
        glyph.left = left;
        glyph.top = top;
        glyph.right = right;
        glyph.bottom = bottom;
        CopyGlyphBytes(glyphRecord, glyph);
    }
    record->width = width;
    record->height = height;
    record->pixelKind = PixelsColour32;
    // Fills all four channels with 0xFF, then replaces just the fourth: coverage 0x80 gives FF FF
    // FF 80.
    record->pixels.assign(coverage * 4, 0xFF);
    const std::uint8_t* cover = p + SinglePageFontHeaderSize;
    for (std::size_t i = 0; i < coverage; ++i)
        record->pixels[i * 4 + 3] = cover[i];
    record->font.sizeValue = sizeValue;
    record->font.valid = 1;
    AssignTexture(out, std::move(*record));
    return true;
}

FontFile ParseFontFile(std::span<const std::uint8_t> file) {
    FontFile font;
    const std::size_t size = file.size();
    const std::uint8_t* p = file.data();
    if (size < 83 || !HasFontMagic(file) || LoadU32(p + 11) != 0xABCD008Fu)
        return {};
    // Length of a variable block that pushes all later fields back. It is held in 64 bits so that
    // the sums with it cannot wrap.
    const std::uint64_t block = LoadU32(p + 79);
    // The 12 bytes reach up to the first glyph record. With an empty block the size value is at
    // 84, the glyph count at 93 and the records start at 95.
    if (!Fits(size, 83, block + 12))
        return {};
    font.sizeValue = p[84 + block];
    font.glyphCount = LoadU16(p + 93 + block);
    if (font.sizeValue == 0 || font.glyphCount == 0)
        return {};
    font.glyphRecords = static_cast<std::size_t>(95 + block);
    std::uint64_t pos = font.glyphRecords;
    if (!Fits(size, pos, static_cast<std::uint64_t>(font.glyphCount) * FontGlyphRecordSize))
        return {};
    pos += static_cast<std::uint64_t>(font.glyphCount) * FontGlyphRecordSize;
    // Each of the 256 pages has a presence byte, followed by 512 bytes of indexes when that byte
    // is not 0. No page can start at offset 0, which is why 0 can mark an absent one.
    for (std::size_t page = 0; page < 256; ++page) {
        if (!Fits(size, pos, 1))
            return {};
        const std::uint8_t present = p[pos++];
        if (present) {
            if (!Fits(size, pos, 512))
                return {};
            font.codePages[page] = static_cast<std::size_t>(pos);
            pos += 512;
        }
    }
    font.trailer = static_cast<std::size_t>(pos);
    font.valid = true;
    return font;
}

std::size_t FontFilePageCount(std::span<const std::uint8_t> file, const FontFile& font) {
    if (!font.valid || font.trailer > file.size() || file.size() - font.trailer < 9)
        return 0;
    const std::size_t pageCount = file[font.trailer + 8];
    // The trailer is 9 bytes ending in the page count, 4 bytes per page and 10 more, so two pages
    // need 27. A stored count of 0 looks the same to the caller as a bad trailer.
    return file.size() - font.trailer == 19 + 4 * pageCount ? pageCount : 0;
}

std::vector<std::uint16_t> FontGlyphCodes(std::span<const std::uint8_t> file) {
    const FontFile font = ParseFontFile(file);
    std::vector<std::uint16_t> codes;
    if (!font.valid)
        return codes;
    for (std::uint32_t high = 0; high < 256; ++high) {
        const std::size_t page = font.codePages[high];
        if (page == 0)
            continue;
        for (std::uint32_t low = 0; low < 256; ++low) {
            // Index 0 counts as no glyph here. Page 0x20 with low byte 0xAC gives code 0x20AC.
            if (LoadU16(file.data() + page + low * 2) != 0)
                codes.push_back(static_cast<std::uint16_t>(high << 8 | low));
        }
    }
    return codes;
}

bool BuildFontTexture(std::span<const std::uint8_t> file, std::span<const Texture* const> pages,
                      std::span<const std::uint16_t> glyphCodes, Texture& out) {
    const FontFile font = ParseFontFile(file);
    const std::size_t pageCount = FontFilePageCount(file, font);
    // A failed parse gives a page count of 0 and ends here, so the head needs no check of its own.
    // The nonzero, matching count also makes pages[0] exist.
    if (pageCount == 0 || pageCount != pages.size() || !pages[0])
        return false;
    const std::uint8_t* p = file.data();

    // Slots that nothing fills stay 0 and show glyph record 0.
    std::array<std::uint32_t, 256> slots{};
    if (font.codePages[0] != 0) {
        for (std::size_t i = 0; i < 256; ++i)
            slots[i] = LoadU16(p + font.codePages[0] + i * 2);
    }
    // Must run after the code page 0 fill, because it overwrites slots from 128 up. A code whose
    // page is absent leaves the slot as it was, but a present page with index 0 sets it to 0.
    for (std::size_t k = 0; k < Text::GlyphCodeListLimit && k < glyphCodes.size(); ++k) {
        const std::uint16_t code = glyphCodes[k];
        const std::size_t page = font.codePages[code >> 8];
        if (page != 0)
            slots[128 + k] = LoadU16(p + page + (code & 0xFFu) * 2);
    }

    // The atlas has a single pixel kind, so the first page sets it and the others must match. The
    // unit is the bytes per block, and blockSide the pixels along a block's edge.
    const std::uint32_t kind = pages[0]->pixelKind;
    std::uint32_t unit;
    std::uint32_t blockSide;
    switch (kind) {
    case PixelsColour32:
        unit = 4, blockSide = 1;
        break;
    case PixelsDxt1:
        unit = 8, blockSide = 4;
        break;
    case PixelsDxt3:
    case PixelsDxt5:
        unit = 16, blockSide = 4;
        break;
    default:
        return false;
    }

    // A page lies in the atlas at its block-rounded size; its glyphs are placed by its own size.
    struct Placed {
        std::uint32_t width, height, offset;
        std::uint32_t ownWidth, ownHeight;
    };
    std::vector<Placed> placed(pageCount);
    std::uint32_t atlasWidth = 0;
    std::uint32_t atlasHeight = 0;
    for (std::size_t i = 0; i < pageCount; ++i) {
        // The trailer's size of the page is checked and serves nothing else.
        const std::uint8_t* size = p + font.trailer + 9 + i * 4;
        const std::uint32_t listedWidth = LoadU16(size);
        const std::uint32_t listedHeight = LoadU16(size + 2);
        if (listedWidth < 1 || listedWidth > 1024 || listedHeight < 1 || listedHeight > 1024)
            return false;
        const Texture* page = pages[i];
        if (!page || page->pixelKind != kind || page->width < 1 || page->width > 16384 || page->height < 1 ||
            page->height > 16384)
            return false;
        // Rounds up to whole blocks: 30 pixels become 32 for the DXT kinds and stay 30 for 32-bit
        // colour.
        const std::uint32_t w = (page->width + blockSide - 1) / blockSide * blockSide;
        const std::uint32_t h = (page->height + blockSide - 1) / blockSide * blockSide;
        const std::uint64_t topLevel = static_cast<std::uint64_t>(w / blockSide) * (h / blockSide) * unit;
        // Just the top level is needed; further mip data in a page is accepted and not copied.
        if (page->pixels.size() < topLevel)
            return false;
        placed[i] = {w, h, atlasHeight, page->width, page->height};
        atlasHeight += h;
        atlasWidth = std::max(atlasWidth, w);
        // Tested after each page, so the running height cannot overflow however many pages there
        // are.
        if (atlasHeight > 16384)
            return false;
    }

    std::unique_ptr<Texture> record = NewTexture();
    const float aw = static_cast<float>(atlasWidth);
    const float ah = static_cast<float>(atlasHeight);
    for (std::size_t s = 0; s < 256; ++s) {
        // All 256 slots must resolve, so one bad index fails the whole build.
        if (slots[s] >= font.glyphCount)
            return false;
        const std::uint8_t* glyphRecord = p + font.glyphRecords + slots[s] * FontGlyphRecordSize;
        const float left = LoadF32(glyphRecord + 7);
        const float top = LoadF32(glyphRecord + 11);
        const float right = LoadF32(glyphRecord + 15);
        const float bottom = LoadF32(glyphRecord + 19);
        if (!Finite(left, top, right, bottom) || left < 0 || left >= static_cast<float>(pageCount))
            return false;
        // The whole part of left is the page number and is added to all four edges: left 2.25
        // means page 2 at 0.25. The range test above must come first, since converting a negative
        // or too large float would be undefined.
        const auto pageIndex = static_cast<std::uint32_t>(left);
        const float pf = static_cast<float>(pageIndex);
        const float l = left - pf, t = top - pf, r = right - pf, b = bottom - pf;
        if (t < 0 || l > r || t > b || r > 1 || b > 1)
            return false;
        const Placed& page = placed[pageIndex];
        const float pw = static_cast<float>(page.ownWidth);
        const float ph = static_cast<float>(page.ownHeight);
        FontGlyph& glyph = record->font.glyphs[s];
        glyph.defined = 1;
        glyph.left = pw * l / aw;
        glyph.right = pw * r / aw;
        // The file measures height from the page's bottom edge, hence 1 - t. On a page 256 high at
        // offset 256 in an atlas of 512, t = 0.25 gives (192 + 256) / 512 = 0.875.
        glyph.top = (ph * (1 - t) + static_cast<float>(page.offset)) / ah;
        glyph.bottom = (ph * (1 - b) + static_cast<float>(page.offset)) / ah;
        CopyGlyphBytes(glyphRecord, glyph);
    }

    const std::size_t atlasRow = static_cast<std::size_t>(atlasWidth / blockSide) * unit;
    // Zero filling covers the strip to the right of pages narrower than the atlas.
    record->pixels.assign(atlasRow * (atlasHeight / blockSide), 0);
    for (std::size_t i = 0; i < pageCount; ++i) {
        const std::size_t pageRow = static_cast<std::size_t>(placed[i].width / blockSide) * unit;
        const std::size_t rows = placed[i].height / blockSide;
        // Rows are rows of blocks, so a DXT page at pixel offset 256 starts at row 64. Offsets are
        // sums of rounded heights and divide evenly.
        const std::size_t firstRow = placed[i].offset / blockSide;
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(record->pixels.data() + (firstRow + row) * atlasRow,
                        pages[i]->pixels.data() + row * pageRow, pageRow);
    }
    record->width = atlasWidth;
    record->height = atlasHeight;
    record->pixelKind = kind;
    record->mipCount = 1;
    record->font.valid = 1;
    record->font.sizeValue = font.sizeValue;
    AssignTexture(out, std::move(*record));
    return true;
}

} // namespace Engine::Resource::Textures
