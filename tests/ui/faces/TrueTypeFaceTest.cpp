// The TrueType face over DejaVuSans (Debian's fonts-dejavu-core). FreeType is the independent oracle of
// the font's metrics: it reads the same font units, which the face scales by pixel height / (ascent -
// descent).
#include "ui/faces/TrueTypeFace.h"

#include "support/FreeTypeOracle.h"
#include "support/TestImage.h"
#include "support/TrueTypeFonts.h"
#include "ui/TextFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace {

using Engine::UI::GlyphInfo;
using Engine::UI::TrueType;
using Karnwick::Testing::FreeTypeFont;
namespace kt = Karnwick::Testing;

std::unique_ptr<TrueType> Sans() {
    return TrueType::CreateFromBytes({kt::ReadFontFile(kt::DejaVuSansPath())});
}

// Every test drops what the faces kept for the frame.
class TrueTypeFace : public ::testing::Test {
protected:
    void TearDown() override { Engine::UI::EndTextFrame(); }
};

TEST_F(TrueTypeFace, TheAtlasGrowsWithThePixelHeight) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->PixelHeight(), 0);
    EXPECT_EQ(face->Glyph('A').valid, 0) << "no glyph before a pixel height";
    const struct {
        int pixels, side;
    } cases[] = {{10, 256}, {16, 256}, {17, 512}, {24, 512}, {33, 1024}, {100, 2048}, {256, 2048}};
    for (const auto& c : cases) {
        face->SetPixelHeight(c.pixels);
        EXPECT_EQ(face->Side(), c.side) << c.pixels;
        const Engine::Render::UIFrame::DrawState image = face->AtlasImage();
        EXPECT_EQ(image.width, static_cast<std::uint32_t>(c.side));
        EXPECT_EQ(image.size, static_cast<std::uint64_t>(c.side) * c.side * 4);
        EXPECT_EQ(image.version, face->Revision());
        EXPECT_EQ(image.mipCount, 1u);
        EXPECT_EQ(image.blockClass, 0u);
    }
}

TEST_F(TrueTypeFace, TheSameOrANonPositiveHeightKeepsTheAtlas) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(24);
    const GlyphInfo a = face->Glyph('A');
    const std::uint64_t generation = face->AtlasGeneration();
    const std::uint64_t revision = face->Revision();
    for (const int pixels : {24, 0, -3}) {
        face->SetPixelHeight(pixels);
        EXPECT_EQ(face->PixelHeight(), 24);
        EXPECT_EQ(face->AtlasGeneration(), generation) << pixels;
        EXPECT_EQ(face->Revision(), revision) << pixels;
    }
    EXPECT_EQ(face->Glyph('A').u0, a.u0);
    face->SetPixelHeight(25);
    EXPECT_NE(face->AtlasGeneration(), generation);
}

// Ascent, descent, advances and kerning against FreeType's font units at the same scale.
TEST_F(TrueTypeFace, MetricsAgreeWithFreeType) {
    const std::vector<std::uint8_t> bytes = kt::ReadFontFile(kt::DejaVuSansPath());
    const FreeTypeFont oracle(bytes);
    const auto face = TrueType::CreateFromBytes({bytes});
    ASSERT_NE(face, nullptr);
    for (const int pixels : {12, 24, 61}) {
        SCOPED_TRACE(pixels);
        face->SetPixelHeight(pixels);
        EXPECT_NEAR(face->Ascent(), oracle.Ascent(pixels), 0.5f);
        EXPECT_NEAR(face->Descent(), oracle.Descent(pixels), 0.5f);
        EXPECT_NEAR(face->Ascent() + face->Descent(), static_cast<float>(pixels), 0.01f);
        for (const std::uint32_t c : {U'A', U'i', U'W', U'\u00E9', U'\u0416'})
            EXPECT_NEAR(face->Glyph(c).advance, oracle.Advance(c, pixels), 0.5f) << static_cast<int>(c);
        for (const auto& [a, b] : {std::pair{U'A', U'V'}, std::pair{U'T', U'o'}, std::pair{U'L', U'T'}}) {
            const float expected = oracle.Kerning(a, b, pixels);
            EXPECT_NEAR(face->Kerning(face->Glyph(a), face->Glyph(b)), expected, 0.5f);
            if (pixels == 61)
                EXPECT_LT(expected, -1.0f) << "a pair the font kerns";
        }
    }
}

// Kerning pairs and glyphs are answered again from the face's caches: every pair of 32 letters (enough
// to grow the pair table three times) agrees with FreeType, and asking again, after the growth and
// after a new pixel height, gives the same values as a face that sees each pair for the first time.
TEST_F(TrueTypeFace, CachedKerningAndGlyphsAgreeWithFreeTypeAndWithAFreshFace) {
    const std::vector<std::uint8_t> bytes = kt::ReadFontFile(kt::DejaVuSansPath());
    const FreeTypeFont oracle(bytes);
    const auto face = TrueType::CreateFromBytes({bytes});
    ASSERT_NE(face, nullptr);
    std::u32string letters;
    for (char32_t c = U'A'; c <= U'P'; ++c)
        letters += {c, static_cast<char32_t>(c + 32)};
    for (const int pixels : {40, 17}) {
        SCOPED_TRACE(pixels);
        face->SetPixelHeight(pixels);
        std::vector<float> first;
        for (const char32_t a : letters)
            for (const char32_t b : letters)
                first.push_back(face->Kerning(face->Glyph(a), face->Glyph(b)));
        const auto fresh = TrueType::CreateFromBytes({bytes});
        fresh->SetPixelHeight(pixels);
        std::size_t k = 0;
        int kerned = 0;
        for (const char32_t a : letters)
            for (const char32_t b : letters) {
                const float again = face->Kerning(face->Glyph(a), face->Glyph(b));
                ASSERT_EQ(again, first[k]) << static_cast<int>(a) << " " << static_cast<int>(b);
                ASSERT_EQ(again, fresh->Kerning(fresh->Glyph(a), fresh->Glyph(b)));
                EXPECT_NEAR(again, oracle.Kerning(a, b, pixels), 0.5f);
                kerned += again != 0.0f ? 1 : 0;
                ++k;
            }
        EXPECT_GT(kerned, 20) << "pairs the font kerns";
        for (const char32_t c : letters) {
            const GlyphInfo mine = face->Glyph(c);
            const GlyphInfo other = fresh->Glyph(c);
            EXPECT_EQ(mine.x, other.x);
            EXPECT_EQ(mine.y, other.y);
            EXPECT_EQ(mine.width, other.width);
            EXPECT_EQ(mine.advance, other.advance);
        }
    }
}

TEST_F(TrueTypeFace, GlyphsAreDrawnIntoTheirAtlasRectangles) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(32);
    const std::uint64_t before = face->Revision();
    const GlyphInfo o = face->Glyph('O');
    ASSERT_EQ(o.valid, 1);
    EXPECT_NE(face->Revision(), before);
    EXPECT_GT(o.width, 10.0f);
    EXPECT_LT(o.y, -15.0f) << "above the baseline";
    // The first glyph sits one texel in: (1, 1) to (1 + width, 1 + height).
    const float side = static_cast<float>(face->Side());
    EXPECT_FLOAT_EQ(o.u0, 1.0f / side);
    EXPECT_FLOAT_EQ(o.v0, 1.0f / side);
    EXPECT_FLOAT_EQ(o.u1, (1.0f + o.width) / side);
    EXPECT_FLOAT_EQ(o.v1, (1.0f + o.height) / side);
    const auto texel = [&](int x, int y) {
        return reinterpret_cast<const std::uint32_t*>(face->AtlasImage().data)[y * face->Side() + x];
    };
    // Coverage in alpha over white; the gap around it stays transparent white.
    const int w = static_cast<int>(o.width), h = static_cast<int>(o.height);
    EXPECT_EQ(texel(0, 0), 0x00FFFFFFu);
    std::uint32_t ring = 0;
    for (int y = 1; y <= 4; ++y)
        ring = std::max(ring, texel(1 + w / 2, y) >> 24);
    EXPECT_EQ(ring, 0xFFu) << "the top of the ring";
    EXPECT_EQ(texel(1 + w / 2, 1 + h / 2), 0x00FFFFFFu) << "the hole";
    // The next glyph follows after a one-texel gap.
    const GlyphInfo i = face->Glyph('i');
    EXPECT_FLOAT_EQ(i.u0, (2.0f + o.width) / side);
    EXPECT_FLOAT_EQ(i.v0, 1.0f / side);
    EXPECT_EQ(face->Glyph('O').u0, o.u0) << "cached";
}

TEST_F(TrueTypeFace, TheSpaceTakesNoAtlasSpace) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(20);
    const std::uint64_t revision = face->Revision();
    const GlyphInfo space = face->Glyph(' ');
    EXPECT_EQ(space.valid, 1);
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_GT(space.advance, 4.0f);
    EXPECT_EQ(face->Revision(), revision);
    const GlyphInfo a = face->Glyph('A');
    EXPECT_FLOAT_EQ(a.u0, 1.0f / static_cast<float>(face->Side()))
        << "the first glyph drawn still comes first";
    // A code point no font of the face has is invalid, and stays missing.
    EXPECT_EQ(face->Glyph(0xE000).valid, 0);
    EXPECT_EQ(face->Glyph(0x110000).valid, 0);
    EXPECT_EQ(face->Glyph(0xFFFFFFFFu).valid, 0);
}

// At 10 pixels the 256-texel atlas holds a few hundred glyphs: the glyph that does not fit resets it, which
// changes the generation, hands out rectangles from the top again and keeps the old texels until the end
// of the frame.
TEST_F(TrueTypeFace, AFullAtlasIsRebuiltForTheNextGlyph) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(10);
    Engine::UI::EndTextFrame();
    const std::uint64_t generation = face->AtlasGeneration();
    const std::uint8_t* firstTexels = face->AtlasImage().data;
    const GlyphInfo first = face->Glyph('A');
    std::uint32_t code = 0x21;
    int drawn = 0;
    while (face->AtlasGeneration() == generation && code < 0x3000) {
        if (code != 'A' && face->Glyph(code).width > 0)
            ++drawn;
        ++code;
    }
    ASSERT_NE(face->AtlasGeneration(), generation) << "the atlas never filled";
    EXPECT_GT(drawn, 200);
    EXPECT_EQ(Engine::UI::ResourcesKeptForFrame(), 1u) << "the texels of the frame's earlier quads";
    EXPECT_NE(face->AtlasImage().data, firstTexels);
    // The glyph that reset it comes first in the new atlas; 'A' is drawn anew after it.
    const GlyphInfo resetter = face->Glyph(code - 1);
    EXPECT_FLOAT_EQ(resetter.u0, 1.0f / 256.0f);
    const GlyphInfo again = face->Glyph('A');
    EXPECT_EQ(again.valid, 1);
    EXPECT_NE(again.u0, first.u0);
    Engine::UI::EndTextFrame();
    EXPECT_EQ(Engine::UI::ResourcesKeptForFrame(), 0u);
}

// A collection serves its first font: DejaVuSans before DejaVuSansMono, whose glyphs are all one width.
TEST_F(TrueTypeFace, ACollectionServesItsFirstFont) {
    const std::vector<std::uint8_t> fonts[] = {kt::ReadFontFile(kt::DejaVuSansPath()),
                                               kt::ReadFontFile(kt::DejaVuSansMonoPath())};
    const std::vector<std::uint8_t> sansFirst = kt::FontCollection(fonts);
    const std::vector<std::uint8_t> reversed[] = {fonts[1], fonts[0]};
    const std::vector<std::uint8_t> monoFirst = kt::FontCollection(reversed);
    const auto sans = TrueType::CreateFromBytes({sansFirst});
    const auto mono = TrueType::CreateFromBytes({monoFirst});
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(mono, nullptr);
    sans->SetPixelHeight(40);
    mono->SetPixelHeight(40);
    EXPECT_LT(sans->Glyph('i').advance * 2, sans->Glyph('W').advance);
    EXPECT_EQ(mono->Glyph('i').advance, mono->Glyph('W').advance);
}

// Fonts are tried in order: a code point the first lacks comes from the second, and kerning is only
// defined between glyphs of one font.
TEST_F(TrueTypeFace, FontsFillInEachOthersMissingCharacters) {
    std::vector<std::uint8_t> sans = kt::ReadFontFile(kt::DejaVuSansPath());
    const auto face = TrueType::CreateFromBytes({{0x00, 0x01}, sans, sans});
    ASSERT_NE(face, nullptr) << "the unusable first file is skipped";
    face->SetPixelHeight(30);
    const GlyphInfo a = face->Glyph('A');
    EXPECT_EQ(a.fontIndex, 1u);
    GlyphInfo v = face->Glyph('V');
    EXPECT_NE(face->Kerning(a, v), 0.0f);
    v.fontIndex = 2;
    EXPECT_EQ(face->Kerning(a, v), 0.0f);
    EXPECT_EQ(TrueType::CreateFromBytes({{1, 2, 3}, {}}), nullptr) << "no file loads";
    EXPECT_EQ(TrueType::Create({"/nonexistent/font.ttf"}), nullptr);
    EXPECT_NE(TrueType::Create({"/nonexistent/font.ttf", kt::DejaVuSansPath().string()}), nullptr);
}

// The small font at 100 pixels over 1000 units: a tenth of a pixel per unit. Its kerning comes from the kern
// table, or from the GPOS pair adjustment where there is one.
TEST_F(TrueTypeFace, ASmallFontOfEachOutlineKind) {
    for (const bool positioning : {false, true}) {
        SCOPED_TRACE(positioning);
        const auto face = TrueType::CreateFromBytes({kt::SmallTrueTypeFont(positioning)});
        ASSERT_NE(face, nullptr);
        face->SetPixelHeight(100);
        EXPECT_FLOAT_EQ(face->Ascent(), 80.0f);
        EXPECT_FLOAT_EQ(face->Descent(), 20.0f);
        const float advances[] = {70, 70, 40, 70, 60};
        for (std::uint32_t c = 'A'; c <= 'E'; ++c) {
            const GlyphInfo glyph = face->Glyph(c);
            ASSERT_EQ(glyph.valid, 1) << static_cast<char>(c);
            EXPECT_EQ(glyph.glyphIndex, static_cast<int>(c - 'A' + 1));
            EXPECT_FLOAT_EQ(glyph.advance, advances[c - 'A']);
            EXPECT_GT(glyph.width, 0.0f);
        }
        // The square 100..600 by 0..700 units: 50 x 70 pixels standing on the baseline at x 10.
        const GlyphInfo a = face->Glyph('A');
        EXPECT_EQ(a.x, 10.0f);
        EXPECT_EQ(a.y, -70.0f);
        EXPECT_EQ(a.width, 50.0f);
        EXPECT_EQ(a.height, 70.0f);
        EXPECT_FLOAT_EQ(face->Kerning(a, face->Glyph('B')), -5.0f);
        EXPECT_EQ(face->Kerning(face->Glyph('B'), a), 0.0f);
        EXPECT_EQ(face->Glyph('F').valid, 0);
    }
}

// The printable ASCII glyphs at 32 pixels: a picture of the atlas for people (coverage as grey over black).
TEST_F(TrueTypeFace, TheAtlasPictureShowsTheGlyphs) {
    const auto face = Sans();
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(32);
    float right = 0, bottom = 0;
    for (std::uint32_t c = 33; c < 127; ++c) {
        const GlyphInfo glyph = face->Glyph(c);
        ASSERT_EQ(glyph.valid, 1) << c;
        right = std::max(right, glyph.u1);
        bottom = std::max(bottom, glyph.v1);
    }
    EXPECT_LE(right, 1.0f);
    EXPECT_LT(bottom, 0.5f) << "94 glyphs fill less than half of the 512-texel atlas";
    const auto side = static_cast<std::uint32_t>(face->Side());
    const auto* texels = reinterpret_cast<const std::uint32_t*>(face->AtlasImage().data);
    std::vector<std::uint32_t> picture(std::size_t{side} * side);
    std::uint64_t ink = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const std::uint32_t a = texels[i] >> 24;
        ink += a;
        picture[i] = 0xFF000000u | a << 16 | a << 8 | a;
    }
    EXPECT_GT(ink, 94u * 255 * 20);
    kt::TestImage(side, side, std::move(picture)).Write("truetype-atlas-dejavu-sans-32");
}

// Faces made anew never repeat a content stamp or generation that a renderer may have cached for a face
// at the same address.
// A damaged font (found by the fuzz program) whose glyph boxes come out wider than the whole atlas at 60
// pixels: such a glyph is missing from the font, never placed on a new shelf past the atlas's right edge.
TEST_F(TrueTypeFace, AGlyphWiderThanTheAtlasIsMissingNotPlacedPastItsEdge) {
    const std::vector<std::uint8_t> damaged{
    0x00, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x80, 0x00, 0x03, 0x00, 0x10, 0x47, 0x50, 0x4F, 0x53,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x00, 0x00, 0x00, 0x2E, 0x63, 0x6D, 0x61, 0x70,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xCC, 0x00, 0x00, 0x00, 0x2C, 0x67, 0x6C, 0x79, 0x66,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0x00, 0xAC, 0x68, 0x65, 0x61, 0x64,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xA4, 0x00, 0x00, 0x00, 0x36, 0x68, 0x68, 0x65, 0x61,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xDC, 0x00, 0x00, 0x00, 0x24, 0x68, 0x6D, 0x74, 0x78,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x18, 0x6B, 0x65, 0x72, 0x6E,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x18, 0x00, 0x00, 0x00, 0x18, 0x6C, 0x6F, 0x63, 0x61,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x30, 0x00, 0x00, 0x00, 0x0E, 0x6D, 0x61, 0x78, 0x70,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x40, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x01, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x08, 0x00, 0x01, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x12, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xCE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x20, 0x00, 0x00, 0x00, 0x04,
    0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x45, 0xF3, 0x12, 0x00, 0x00, 0x00, 0x41, 0xFF, 0xFF,
    0xFF, 0xC0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15, 0x13, 0x27, 0x23, 0x15, 0x03,
    0x21, 0x13, 0x33, 0x11, 0x33, 0x11, 0x33, 0x15, 0x23, 0x15, 0x33, 0x15, 0x23, 0x11, 0x21, 0x03,
    0x23, 0x11, 0x23, 0x11, 0x23, 0x35, 0x33, 0x35, 0x23, 0x35, 0x33, 0x05, 0x17, 0x33, 0x35, 0x03,
    0x17, 0x35, 0x01, 0xD8, 0x50, 0xB7, 0x38, 0x7F, 0xC4, 0x01, 0x10, 0xD4, 0xE6, 0xC4, 0xA2, 0xA2,
    0xA2, 0xA2, 0xFE, 0xF0, 0xD4, 0xE6, 0xC4, 0xA2, 0xA2, 0xA2, 0xA2, 0x02, 0x13, 0x38, 0x7F, 0x50,
    0x50, 0x03, 0xAF, 0xCE, 0xCE, 0xFE, 0xF2, 0x93, 0x93, 0x03, 0x34, 0xFD, 0xDA, 0x02, 0x26, 0xFD,
    0xDA, 0x7B, 0x93, 0x7B, 0xFD, 0xDA, 0x02, 0x26, 0xFD, 0xDA, 0x02, 0x26, 0x7B, 0x93, 0x7B, 0x7B,
    0x93, 0x93, 0xFE, 0xF2, 0xCE, 0xCE, 0x00, 0x02, 0x00, 0xC9, 0xFF, 0xE3, 0x09, 0xCE, 0x05, 0x00,
    0xFE, 0xD4, 0x00, 0x00, 0x02, 0xBC, 0x00, 0x00, 0xFD, 0x44, 0x00, 0x64, 0x00, 0x00, 0x01, 0xF4,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x58, 0x02, 0xBC, 0x00, 0x03, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x01, 0x2C, 0xFE, 0xD4, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00, 0x01, 0x5E,
    0x01, 0x5E, 0xFE, 0xA2, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x5F, 0x0F, 0x3C, 0xF5, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x38, 0x02, 0xBC, 0x03, 0x20,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x03, 0x20, 0xFF, 0x38, 0x00, 0x00, 0x02, 0xBC, 0x00, 0x00, 0x00, 0x00, 0x02, 0x8A, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
    0x01, 0xF4, 0x00, 0x00, 0x02, 0xBC, 0x00, 0x00, 0x02, 0xBC, 0x00, 0x00, 0x01, 0x90, 0x00, 0x00,
    0x02, 0xBC, 0x00, 0x00, 0x02, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x14,
    0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xCE,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x20, 0x00, 0x29, 0x00, 0x45, 0x00, 0x56, 0x00, 0x00,
    0x00, 0x00, 0x50, 0x00, 0x00, 0x06, 0x00, 0x00,
    };
    const std::unique_ptr<TrueType> face = TrueType::CreateFromBytes({damaged});
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(60);
    const float side = static_cast<float>(face->Side());
    for (std::uint32_t codePoint = 0; codePoint < 0x1800; ++codePoint) {
        const GlyphInfo glyph = face->Glyph(codePoint);
        if (!glyph.valid)
            continue;
        EXPECT_TRUE(glyph.u0 >= 0 && glyph.v0 >= 0 && glyph.u1 <= 1 && glyph.v1 <= 1) << codePoint;
        EXPECT_LE(glyph.width + 2, side) << codePoint;
    }
}

TEST_F(TrueTypeFace, StampsNeverRepeatAcrossFaces) {
    const std::vector<std::uint8_t> bytes = kt::ReadFontFile(kt::DejaVuSansPath());
    std::set<std::uint64_t> stamps;
    for (int i = 0; i < 3; ++i) {
        const auto face = TrueType::CreateFromBytes({bytes});
        ASSERT_NE(face, nullptr);
        face->SetPixelHeight(12);
        face->Glyph('x');
        EXPECT_TRUE(stamps.insert(face->Revision()).second);
        EXPECT_TRUE(stamps.insert(face->AtlasGeneration()).second);
    }
}

} // namespace
