/*
 * Checks three kinds of font input against bytes built in memory: descriptor resources,
 * single-page font files and multi-page font files. Descriptors and single-page files go through
 * one call each, ParseFontDescriptor or DecodeFontTexture. A multi-page file is parsed as a head
 * and a trailer, and BuildFontTexture then joins it with page textures the caller supplies into
 * one atlas with a glyph table indexed by slot. The failure cases mostly start from a good input
 * and spoil one thing, so a refusal can be put down to that change. No test changes state that
 * another one uses.
 */
#include "resources/textures/Fonts.h"

#include "support/TextureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Code, left, top, right, bottom, as fractions of the texture. Both glyphs are a quarter wide and
// half high, so they differ only in position, and codes such as 67 stay free for the undefined
// case.
const FontDescGlyph Glyphs[] = {{65, 0.0f, 0.0f, 0.25f, 0.5f}, {66, 0.25f, 0.0f, 0.5f, 0.5f}};

TEST(FontDescriptor, GlyphSectionGivesCoordinatesAndSizes) {
    const Bytes resource = FontDescriptorResource(Glyphs, {}, false);
    // The texture is 64 x 32 and the display size 128 x 64. They differ on purpose: coordinates
    // must follow the first pair and glyph sizes the second, and equal pairs would hide a mix-up.
    const tx::FontDescriptor d = tx::ParseFontDescriptor(resource, 64, 32, 128, 64, 0);
    ASSERT_EQ(d.valid, 1);
    const tx::FontGlyph& a = d.glyphs[65];
    EXPECT_EQ(a.defined, 1);
    // An edge at 0 is expected half a texel further in, at 0.5 / 64 = 0.0078125, while the right
    // edge stays at exactly 0.25.
    EXPECT_FLOAT_EQ(a.left, 0.5f / 64);
    EXPECT_FLOAT_EQ(a.top, 0.5f / 32);
    EXPECT_FLOAT_EQ(a.right, 0.25f);
    // The width in display pixels less the half pixel: 0.25 * 128 - 0.5 = 31.5. The height works
    // the same way: 0.5 * 64 - 0.5 = 31.5.
    EXPECT_FLOAT_EQ(a.advance, 0.25f * 128 - 0.5f);
    EXPECT_FLOAT_EQ(a.height, 0.5f * 64 - 0.5f);
    EXPECT_EQ(d.glyphs[67].defined, 0);
    EXPECT_EQ(d.sizeValue, 0.0f);
    // A display size of 0 takes the texture's size.
    EXPECT_FLOAT_EQ(tx::ParseFontDescriptor(resource, 64, 32, 0, 0, 0).glyphs[65].advance, 0.25f * 64 - 0.5f);
    // The display size may be 0 because the texture's size stands in for it, but a texture width
    // of 0 has no such fallback and makes the descriptor invalid.
    EXPECT_EQ(tx::ParseFontDescriptor(resource, 0, 32, 0, 0, 0).valid, 0);
}

TEST(FontDescriptor, MalformedResourcesGiveTheEmptyDescriptor) {
    Bytes noFinalWord = FontDescriptorResource(Glyphs, {}, false);
    // Clearing one byte is enough, since all four bytes of the final word must be 0xFF.
    noFinalWord.back() = 0;
    const FontDescGlyph badCode[] = {{31, 0, 0, 0.1f, 0.1f}};
    // The NaN is the right edge; the other fields are in range, so only a finiteness check can
    // refuse this glyph. A plain range test may let it through, as comparisons with NaN are false.
    const FontDescGlyph badFloat[] = {{40, 0, 0, NAN, 0.1f}};
    struct Case {
        const char* name;
        Bytes resource;
        int game;
    } cases[] = {
        {"last word not 0xFFFFFFFF", noFinalWord, 1},
        {"code below 32", FontDescriptorResource(badCode, {}, false), 1},
        {"coordinate not finite", FontDescriptorResource(badFloat, {}, false), 1},
        {"first game: bytes after the terminator",
         FontDescriptorResource(Glyphs, {}, false, ByteWriter().U32(5).U32(0xFFFFFFFF).Take()), 0},
        {"too short", Bytes{'F', 'O', 'N', 'T', 'D', 'E', 'S', 'C', 0, 0, 0, 0}, 1},
        {"wrong start", Bytes(16, 0xFF), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tx::ParseFontDescriptor(c.resource, 64, 64, 0, 0, c.game).valid, 0) << c.name;
    // Other games ignore what follows unless the spacing word asks for it.
    EXPECT_EQ(tx::ParseFontDescriptor(
                  FontDescriptorResource(Glyphs, {}, false, ByteWriter().U32(5).U32(0xFFFFFFFF).Take()), 64,
                  64, 0, 0, 1)
                  .valid,
              1);
}

TEST(FontDescriptor, SpacingSectionInLaterGames) {
    // The three entries cover a positive second value, a negative one, and a code that has no
    // glyph.
    const FontDescSpacing spacing[] = {{65, 0.01f, 0.02f}, {66, 0.03f, -0.04f}, {90, 1.0f, 1.0f}};
    const Bytes resource = FontDescriptorResource(Glyphs, spacing, true);
    const tx::FontDescriptor d = tx::ParseFontDescriptor(resource, 100, 100, 0, 0, 2);
    ASSERT_EQ(d.valid, 1);
    EXPECT_FLOAT_EQ(d.glyphs[65].leftExtra, 0.01f);
    // The positive 0.02 is not kept: the right extra comes out as -0.01 and cancels the left one,
    // so the advance stays 25 - 0.5 = 24.5. The negative -0.04 of code 66 is kept, which gives
    // 24.5 + (0.03 - 0.04) * 100 = 23.5.
    EXPECT_FLOAT_EQ(d.glyphs[65].rightExtra, -0.01f);
    EXPECT_FLOAT_EQ(d.glyphs[66].rightExtra, -0.04f);
    EXPECT_FLOAT_EQ(d.glyphs[65].advance, 0.25f * 100 - 0.5f + (0.01f - 0.01f) * 100);
    EXPECT_FLOAT_EQ(d.glyphs[66].advance, 0.25f * 100 - 0.5f + (0.03f - 0.04f) * 100);
    // Spacing for a code without a glyph must not define that glyph.
    EXPECT_EQ(d.glyphs[90].defined, 0);
    // The first game never reads the spacing section (and refuses the bytes after the terminator).
    EXPECT_EQ(tx::ParseFontDescriptor(resource, 100, 100, 0, 0, 0).valid, 0);
    // A spacing section without its terminator.
    Bytes cut = resource;
    // Together the next three statements take out the word before the last. The copy is four bytes
    // shorter but ends in four 0xFF bytes, so looking at the final word alone would not refuse it.
    cut.resize(cut.size() - 4);
    cut.push_back(0xFF), cut.push_back(0xFF), cut.push_back(0xFF), cut.push_back(0xFF);
    cut.erase(cut.end() - 8, cut.end() - 4);
    EXPECT_EQ(tx::ParseFontDescriptor(cut, 100, 100, 0, 0, 2).valid, 0);
}

// One record for each code from 32 to 255, hence 224. All are valid, so a test can spoil a single
// field of a single record.
std::vector<FontGlyphRecord> SinglePageGlyphs() {
    std::vector<FontGlyphRecord> glyphs(224);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i].left = 0.0f;
        glyphs[i].top = 0.0f;
        glyphs[i].right = 0.5f;
        glyphs[i].bottom = 1.0f;
        // The advance is the record's own index, which shows which record a code was read from.
        // The largest, 223, still fits in a byte.
        glyphs[i].advance = static_cast<std::uint8_t>(i);
        // One negative and one positive offset, so reading these bytes as unsigned would show up
        // as 253 instead of -3.
        glyphs[i].xOffset = -3;
        glyphs[i].yOffset = 7;
        glyphs[i].width = 2;
        glyphs[i].height = 9;
    }
    return glyphs;
}

TEST(SinglePageFont, DecodesToWhiteWithCoverageInAlpha) {
    // One coverage byte per pixel, 3 * 2 = 6, which become 6 * 4 = 24 bytes after decoding.
    const Bytes coverage = {0, 64, 128, 255, 1, 2};
    const Bytes file = SinglePageFontFile(24, 3, 2, SinglePageGlyphs(), coverage);
    tx::Texture record;
    ASSERT_TRUE(tx::DecodeFontTexture(file, record));
    EXPECT_EQ(record.width, 3u);
    EXPECT_EQ(record.height, 2u);
    ASSERT_EQ(record.pixels.size(), 24u);
    // Bytes 4 to 7 are the second pixel: white, with its coverage of 64 as alpha.
    EXPECT_EQ(Bytes(record.pixels.begin() + 4, record.pixels.begin() + 8), (Bytes{255, 255, 255, 64}));
    EXPECT_EQ(record.font.valid, 1);
    EXPECT_EQ(record.font.sizeValue, 24.0f);
    // Code 40 is record 40 - 32 = 8, so its advance must be 8.
    const tx::FontGlyph& g = record.font.glyphs[40];
    EXPECT_EQ(g.defined, 1);
    EXPECT_FLOAT_EQ(g.right, 0.5f);
    EXPECT_EQ(g.advance, 8.0f);
    EXPECT_EQ(g.xOffset, -3.0f);
    EXPECT_EQ(g.yOffset, 7.0f);
    EXPECT_EQ(g.width, 2.0f);
    EXPECT_EQ(g.height, 9.0f);
    EXPECT_EQ(record.font.glyphs[31].defined, 0);
}

TEST(SinglePageFont, RejectsDamagedFilesAndLeavesTheRecord) {
    const Bytes coverage(6, 1);
    const Bytes good = SinglePageFontFile(24, 3, 2, SinglePageGlyphs(), coverage);
    auto glyphs = SinglePageGlyphs();
    glyphs[10].right = 1.5f;
    auto swapped = SinglePageGlyphs();
    // Both edges lie within 0 to 1, but left 0.75 exceeds the right edge of 0.5, so only a check
    // of their order catches it.
    swapped[3].left = 0.75f;
    Bytes wrongCode = good;
    // Records are 23 bytes apart, so this hits the code of the record at index 5, which should be
    // 37. Codes must rise by one from record to record.
    wrongCode[84 + 23 * 5] = 0;
    Bytes badVersion = good;
    badVersion[11] = 111;
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"one byte longer",
         [&] {
             Bytes b = good;
             b.push_back(0);
             return b;
         }()},
        {"one byte shorter", Bytes(good.begin(), good.end() - 1)},
        {"size value 0", SinglePageFontFile(0, 3, 2, SinglePageGlyphs(), coverage)},
        {"coordinate above 1", SinglePageFontFile(24, 3, 2, glyphs, coverage)},
        {"left above right", SinglePageFontFile(24, 3, 2, swapped, coverage)},
        {"glyph code out of order", wrongCode},
        {"version", badVersion},
        {"header only", Bytes(good.begin(), good.begin() + 5248)},
    };
    for (const Case& c : cases) {
        tx::Texture record;
        // A marker value: a failed decode must leave the caller's record as it was, and a reset
        // would turn this key into something else.
        record.key = 0x55;
        EXPECT_FALSE(tx::DecodeFontTexture(c.file, record)) << c.name;
        EXPECT_EQ(record.key, 0x55u) << c.name;
    }
    // Starts with the empty file. Since 97 is no multiple of the 23-byte record size, the cuts
    // fall at changing places inside the records.
    for (std::size_t length = 0; length < good.size(); length += 97) {
        tx::Texture record;
        EXPECT_FALSE(tx::DecodeFontTexture(
            Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)), record));
    }
}

// The base font of most multi-page tests. The last argument of PageGlyph is the advance, 1 to 4
// here, so an advance read back as n names glyph n - 1. Code page 0 maps 'A' to glyph 1, and code
// page 1 maps 0x110 to glyph 2 and 0x120 to glyph 3; every other entry is 0 and leads to glyph 0.
MultiPageFont TwoPageFont() {
    MultiPageFont font;
    font.sizeValue = 54;
    font.blockLength = 5;
    font.glyphs = {PageGlyph(0, 0, 0, 0.5f, 0.5f, 1), PageGlyph(1, 0, 0, 1, 1, 2),
                   PageGlyph(0, 0.5f, 0.5f, 1, 1, 3), PageGlyph(1, 0.25f, 0.25f, 0.5f, 0.5f, 4)};
    std::vector<std::uint16_t> page0(256, 0);
    page0['A'] = 1;
    page0[200] = 0;
    std::vector<std::uint16_t> page1(256, 0);
    page1[0x10] = 2;
    page1[0x20] = 3;
    font.codePages[0] = page0;
    font.codePages[1] = page1;
    font.pageSizes = {{256, 128}, {256, 64}};
    return font;
}

tx::Texture Page(std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
    tx::Texture page;
    page.width = width;
    page.height = height;
    page.pixelKind = tx::PixelsColour32;
    // Every byte gets the same fill, so one byte of the atlas tells which page it came from. The
    // cast comes first so that the product is computed in size_t.
    page.pixels.assign(static_cast<std::size_t>(width) * height * 4, fill);
    return page;
}

TEST(MultiPageFont, ParsesAndListsCodes) {
    const Bytes file = MultiPageFontFile(TwoPageFont());
    const tx::FontFile font = tx::ParseFontFile(file);
    ASSERT_TRUE(font.valid);
    EXPECT_EQ(font.glyphCount, 4u);
    EXPECT_EQ(font.sizeValue, 54);
    EXPECT_EQ(font.glyphRecords, 100u);
    EXPECT_NE(font.codePages[0], 0u);
    EXPECT_NE(font.codePages[1], 0u);
    EXPECT_EQ(font.codePages[2], 0u);
    EXPECT_EQ(font.trailer, file.size() - 27);
    EXPECT_EQ(tx::FontFilePageCount(file, font), 2u);
    // A code is its code page times 256 plus the entry: page 1, entry 0x10 gives 0x110. Entries
    // that hold 0 are not listed, which is why 200 is absent.
    EXPECT_EQ(tx::FontGlyphCodes(file), (std::vector<std::uint16_t>{'A', 0x110, 0x120}));
    // A file cut before its trailer is refused, and nothing past the end is read; the trailer is not part
    // of the head: cut inside it, or one byte longer, the head parses and the page count is 0.
    for (std::size_t length = 0; length < font.trailer; ++length)
        ASSERT_FALSE(
            tx::ParseFontFile(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length))).valid)
            << length;
    // The first length ends exactly where the trailer begins, so not a single trailer byte is
    // needed for a valid head.
    for (std::size_t length = font.trailer; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const tx::FontFile head = tx::ParseFontFile(cut);
        ASSERT_TRUE(head.valid) << length;
        ASSERT_EQ(tx::FontFilePageCount(cut, head), 0u) << length;
    }
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_EQ(tx::FontFilePageCount(longer, tx::ParseFontFile(longer)), 0u);
    EXPECT_EQ(tx::FontGlyphCodes(longer), (std::vector<std::uint16_t>{'A', 0x110, 0x120}));
    // A hostile block length.
    Bytes hostile = file;
    // The length becomes 0xFFFFFFFF. Added to a 32-bit offset it would wrap round to one less than
    // that offset, so the bounds check has to hold without such a sum.
    hostile[79] = hostile[80] = hostile[81] = hostile[82] = 0xFF;
    EXPECT_FALSE(tx::ParseFontFile(hostile).valid);
}

TEST(MultiPageFont, StacksPagesIntoAnAtlas) {
    const Bytes file = MultiPageFontFile(TwoPageFont());
    const tx::Texture first = Page(256, 128, 1);
    const tx::Texture second = Page(256, 64, 2);
    const tx::Texture* pages[] = {&first, &second};
    const std::uint16_t codes[] = {0x110, 0x120, 200};
    tx::Texture atlas;
    ASSERT_TRUE(tx::BuildFontTexture(file, pages, codes, atlas));
    EXPECT_EQ(atlas.width, 256u);
    EXPECT_EQ(atlas.height, 192u);
    EXPECT_EQ(atlas.font.valid, 1);
    EXPECT_EQ(atlas.font.sizeValue, 54.0f);
    ASSERT_EQ(atlas.pixels.size(), 256u * 192 * 4);
    // First bytes of rows 127 and 128, the two sides of the seam between the pages.
    EXPECT_EQ(atlas.pixels[127 * 256 * 4], 1);
    EXPECT_EQ(atlas.pixels[128 * 256 * 4], 2);
    // 'A' is glyph 1: the whole second page, which starts at row 128.
    const tx::FontGlyph& a = atlas.font.glyphs['A'];
    EXPECT_FLOAT_EQ(a.left, 0.0f);
    EXPECT_FLOAT_EQ(a.right, 1.0f);
    // Top is the larger value because V is turned over. The expected numbers fit row = page start
    // + (1 - V) * page height: V 0 gives 128 + 64 = 192, V 1 gives 128.
    EXPECT_FLOAT_EQ(a.top, (64.0f + 128.0f) / 192.0f);
    EXPECT_FLOAT_EQ(a.bottom, 128.0f / 192.0f);
    EXPECT_EQ(a.advance, 2.0f);
    // Slots 128 to 130 come from the code list: glyphs 2, 3 and, for code 200 on page 0, glyph 0.
    EXPECT_EQ(atlas.font.glyphs[128].advance, 3.0f);
    EXPECT_EQ(atlas.font.glyphs[129].advance, 4.0f);
    EXPECT_FLOAT_EQ(atlas.font.glyphs[129].left, 0.25f);
    EXPECT_EQ(atlas.font.glyphs[130].advance, 1.0f);
    // The list ends at slot 130, so slot 131 keeps entry 131 of code page 0, which is 0 and means
    // glyph 0.
    EXPECT_EQ(atlas.font.glyphs[131].advance, 1.0f);
}

// Block-compressed pages lie in the atlas at their size rounded up to whole 4 x 4 blocks, but their
// glyphs are placed by the page texture's own width and height: a glyph that covers a whole 6 x 8
// page ends at 6/8 of the atlas width, and one that covers a whole 4 x 6 page below it has its top at
// (6 + 8) / 16 = 0.875.
TEST(MultiPageFont, BlockPagesPlaceGlyphsByTheirOwnSize) {
    MultiPageFont font;
    font.sizeValue = 12;
    font.blockLength = 5;
    font.glyphs = {PageGlyph(0, 0, 0, 1, 1, 1), PageGlyph(1, 0, 0, 1, 1, 2),
                   PageGlyph(1, 0.5f, 0.5f, 1, 1, 3)};
    std::vector<std::uint16_t> page0(256, 0);
    // 'A' stays unmapped and so shows glyph 0, the whole first page.
    page0['B'] = 1;
    page0['C'] = 2;
    font.codePages[0] = page0;
    font.pageSizes = {{6, 8}, {4, 6}};
    tx::Texture first;
    first.width = 6;
    first.height = 8;
    first.pixelKind = tx::PixelsDxt1;
    first.pixels.assign(2 * 2 * 8, 0x11); // 2 x 2 blocks of 8 bytes
    tx::Texture second;
    second.width = 4;
    second.height = 6;
    second.pixelKind = tx::PixelsDxt1;
    // 4 x 6 texels take 1 x 2 blocks, half the width of the first page.
    second.pixels.assign(1 * 2 * 8, 0x22);
    const tx::Texture* pages[] = {&first, &second};

    tx::Texture atlas;
    ASSERT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, {}, atlas));
    EXPECT_EQ(atlas.width, 8u);
    EXPECT_EQ(atlas.height, 16u);
    EXPECT_EQ(atlas.pixelKind, tx::PixelsDxt1);
    // The atlas is 2 blocks wide, 16 bytes per block row, and has 4 block rows: two for each page.
    ASSERT_EQ(atlas.pixels.size(), 4u * 16);
    EXPECT_EQ(atlas.pixels[2 * 16], 0x22) << "the second page starts at block row 2";
    EXPECT_EQ(atlas.pixels[2 * 16 + 8], 0) << "right of the narrower page";

    const struct {
        char code;
        float left, top, right, bottom;
    } expected[] = {
        {'A', 0.0f, 0.5f, 0.75f, 0.0f},
        {'B', 0.0f, 0.875f, 0.5f, 0.5f},
        {'C', 0.25f, (3.0f + 8.0f) / 16.0f, 0.5f, 0.5f},
    };
    for (const auto& e : expected) {
        // Plain char may be signed, so a code above 127 would otherwise become a huge index.
        const tx::FontGlyph& glyph = atlas.font.glyphs[static_cast<unsigned char>(e.code)];
        EXPECT_FLOAT_EQ(glyph.left, e.left) << e.code;
        EXPECT_FLOAT_EQ(glyph.top, e.top) << e.code;
        EXPECT_FLOAT_EQ(glyph.right, e.right) << e.code;
        EXPECT_FLOAT_EQ(glyph.bottom, e.bottom) << e.code;
    }
}

// The trailer's page sizes are checked when the font is built: a size outside 1..1024 fails the build,
// though the head parses and counts the pages.
TEST(MultiPageFont, TrailerPageSizesOutsideTheirRangeFailTheBuild) {
    const tx::Texture first = Page(256, 128, 1);
    const tx::Texture second = Page(256, 64, 2);
    const tx::Texture* pages[] = {&first, &second};
    // Width and height are each tried just below and just above the range.
    const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{0, 64}, {256, 0}, {1025, 64}, {256, 1025}};
    for (const auto& size : sizes) {
        MultiPageFont font = TwoPageFont();
        font.pageSizes[1] = size;
        const Bytes file = MultiPageFontFile(font);
        EXPECT_EQ(tx::FontFilePageCount(file, tx::ParseFontFile(file)), 2u);
        tx::Texture atlas;
        EXPECT_FALSE(tx::BuildFontTexture(file, pages, {}, atlas)) << size.first << " x " << size.second;
    }
    MultiPageFont font = TwoPageFont();
    // Both ends of the range are accepted. The textures are still 256 x 128 and 256 x 64, so the
    // trailer's sizes need not match them.
    font.pageSizes = {{1, 1}, {1024, 1024}};
    tx::Texture atlas;
    EXPECT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, {}, atlas));
}

// A glyph on page p spans [p, p + 1]: U0 = p with U1 = p + 1 is the whole page, U0 equal to the page
// count names no page and fails the whole font.
TEST(MultiPageFont, GlyphPagesAreTheWholePartOfTheirLeftU) {
    const tx::Texture first = Page(256, 128, 1);
    const tx::Texture second = Page(256, 64, 2);
    const tx::Texture* pages[] = {&first, &second};
    MultiPageFont font = TwoPageFont();
    // The right edge is U 2, equal to the page count, yet valid: the page is taken from the left
    // edge alone.
    font.glyphs[1] = PageGlyph(1, 0, 0, 1, 1);
    tx::Texture atlas;
    ASSERT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, {}, atlas));
    EXPECT_FLOAT_EQ(atlas.font.glyphs['A'].left, 0.0f);
    EXPECT_FLOAT_EQ(atlas.font.glyphs['A'].right, 1.0f);
    font.glyphs[1] = PageGlyph(2, 0, 0, 0, 0);
    EXPECT_FALSE(tx::BuildFontTexture(MultiPageFontFile(font), pages, {}, atlas));
}

// Five glyph codes set slots 128..132 only; the others keep code page 0's glyphs. Of a longer list only
// the first 32 codes are used.
TEST(MultiPageFont, TheGlyphCodeListSetsItsSlotsOnly) {
    MultiPageFont font = TwoPageFont();
    std::vector<std::uint16_t>& page0 = font.codePages[0];
    // Fills the upper half with glyph 1, advance 2, so that slots set from the list, glyph 3 with
    // advance 4, stand out.
    for (int code = 128; code < 256; ++code)
        page0[static_cast<std::size_t>(code)] = 1;
    const tx::Texture first = Page(256, 128, 1);
    const tx::Texture second = Page(256, 64, 2);
    const tx::Texture* pages[] = {&first, &second};
    const std::vector<std::uint16_t> five(5, 0x120);
    tx::Texture atlas;
    ASSERT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, five, atlas));
    for (int slot = 128; slot < 256; ++slot)
        EXPECT_EQ(atlas.font.glyphs[static_cast<std::size_t>(slot)].advance, slot <= 132 ? 4.0f : 2.0f) << slot;
    // Forty codes would reach slot 167; slots 160 to 167 must keep advance 2.
    const std::vector<std::uint16_t> many(40, 0x120);
    ASSERT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, many, atlas));
    for (int slot = 128; slot < 256; ++slot)
        EXPECT_EQ(atlas.font.glyphs[static_cast<std::size_t>(slot)].advance, slot < 160 ? 4.0f : 2.0f) << slot;
}

// Pages of 4-texel blocks 30 texels high take 32 rows of the atlas: the next page starts at row 32.
TEST(MultiPageFont, BlockPagesStartOnWholeBlockRows) {
    MultiPageFont font;
    font.sizeValue = 12;
    font.glyphs = {PageGlyph(0, 0, 0, 1, 1), PageGlyph(1, 0, 0, 1, 1)};
    std::vector<std::uint16_t> page0(256, 0);
    page0['B'] = 1;
    font.codePages[0] = page0;
    font.pageSizes = {{8, 30}, {8, 30}};
    tx::Texture pageTextures[2];
    for (tx::Texture& page : pageTextures) {
        page.width = 8;
        page.height = 30;
        page.pixelKind = tx::PixelsDxt5;
        // 8 x 30 texels are 2 x 8 blocks of 16 bytes, the last block row being only half used.
        page.pixels.assign(2 * 8 * 16, 0x33);
    }
    const tx::Texture* pages[] = {&pageTextures[0], &pageTextures[1]};
    tx::Texture atlas;
    ASSERT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, {}, atlas));
    // The last page is rounded up as well: 32 + 32 = 64, not 62.
    EXPECT_EQ(atlas.height, 64u);
    // 'B' covers the second page: its top edge V is (30 + 32) / 64, its bottom 32 / 64.
    EXPECT_FLOAT_EQ(atlas.font.glyphs['B'].top, 62.0f / 64.0f);
    EXPECT_FLOAT_EQ(atlas.font.glyphs['B'].bottom, 0.5f);
}

TEST(MultiPageFont, RefusesMismatchedPages) {
    const Bytes file = MultiPageFontFile(TwoPageFont());
    const tx::Texture first = Page(256, 128, 1);
    const tx::Texture second = Page(256, 64, 2);
    tx::Texture blocks = Page(256, 64, 2);
    blocks.pixelKind = tx::PixelsDxt1;
    tx::Texture shortPixels = Page(256, 64, 2);
    // A single missing byte must be enough for a refusal.
    shortPixels.pixels.pop_back();
    const std::uint16_t codes[] = {0x110};
    struct Case {
        const char* name;
        std::vector<const tx::Texture*> pages;
    } cases[] = {{"one page", {&first}},
                 {"missing page", {&first, nullptr}},
                 {"first missing", {nullptr, &second}},
                 {"other pixel kind", {&first, &blocks}},
                 {"pixels too short", {&first, &shortPixels}}};
    for (const Case& c : cases) {
        tx::Texture atlas;
        EXPECT_FALSE(tx::BuildFontTexture(file, c.pages, codes, atlas)) << c.name;
    }
    // A glyph on a page that does not exist fails the whole build once a slot uses it.
    MultiPageFont font = TwoPageFont();
    // Only glyph 3 points at page 2. The first build asks for 0x110 alone, so no slot reaches that
    // glyph and the build succeeds; adding 0x120 brings it in.
    font.glyphs[3] = PageGlyph(2, 0, 0, 0.5f, 0.5f);
    const tx::Texture* pages[] = {&first, &second};
    tx::Texture atlas;
    EXPECT_TRUE(tx::BuildFontTexture(MultiPageFontFile(font), pages, codes, atlas));
    const std::uint16_t fourth[] = {0x110, 0x120};
    EXPECT_FALSE(tx::BuildFontTexture(MultiPageFontFile(font), pages, fourth, atlas));
    // Starts again from the good font, so the failure below comes from the glyph index 9 and not
    // from the bad page.
    font = TwoPageFont();
    font.codePages[1][0x20] = 9; // past the glyph count
    EXPECT_FALSE(tx::BuildFontTexture(MultiPageFontFile(font), pages, fourth, atlas));
}

} // namespace
