// The bitmap face over fonts written with InkAtlas: 8 x 16 cells with the baseline 10 rows below each
// cell's top. The expected metrics are worked out from the rows each letter inks.
#include "ui/faces/BitmapFace.h"

#include "support/InkAtlas.h"

#include <gtest/gtest.h>

namespace {

using Engine::UI::Bitmap;
using Engine::UI::GlyphInfo;
using Karnwick::Testing::InkAtlas;

std::optional<std::uint8_t> Latin1(std::uint32_t codePoint) {
    if (codePoint < 256)
        return static_cast<std::uint8_t>(codePoint);
    return std::nullopt;
}

// 'A' rises 8 rows from the baseline, 'g' 5 with 4 below it, the space has no ink: ascent 8, descent 4.
InkAtlas Letters() {
    InkAtlas atlas(64, 32, 8, 16, 10);
    atlas.Letter('A', 8).Letter('g', 5, 4).Blank(' ');
    return atlas;
}

TEST(BitmapFace, MeasuresTheBaselineAndInkExtent) {
    const InkAtlas atlas = Letters();
    const Bitmap::InkMeasure measure = Bitmap::MeasureInk(atlas.Texture());
    ASSERT_TRUE(measure.valid);
    EXPECT_EQ(measure.block.baselineDepth, 10.0f);
    EXPECT_EQ(measure.block.inkAscent, 8.0f);
    EXPECT_EQ(measure.block.inkDescent, 4.0f);
    const Bitmap::GlyphInk& a = measure.block.glyphs['A'];
    EXPECT_EQ(a.found, 1);
    EXPECT_EQ(a.start, 6.0f); // the baseline row of the first cell
    EXPECT_EQ(a.end, 14.0f);
    EXPECT_EQ(measure.block.glyphs[' '].found, 0);
    EXPECT_EQ(measure.block.glyphs['B'].found, 0) << "no entry";
}

// p = 24 over ascent + descent 12: two pixels per texture row.
TEST(BitmapFace, ScalesGlyphsToThePixelHeight) {
    const InkAtlas atlas = Letters();
    const auto face = Bitmap::Create(atlas.Texture(), 7, Latin1);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->PixelHeight(), 0);
    face->SetPixelHeight(24);
    EXPECT_EQ(face->PixelHeight(), 24);
    EXPECT_FLOAT_EQ(face->Ascent(), 16.0f);
    EXPECT_FLOAT_EQ(face->Descent(), 8.0f);
    EXPECT_FLOAT_EQ(face->LineHeight(), 26.4f);

    const GlyphInfo a = face->Glyph('A');
    ASSERT_EQ(a.valid, 1);
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    EXPECT_FLOAT_EQ(a.y, -16.0f) << "the whole letter above the baseline";
    EXPECT_FLOAT_EQ(a.width, 16.0f);
    EXPECT_FLOAT_EQ(a.height, 16.0f);
    EXPECT_FLOAT_EQ(a.advance, 16.0f);
    EXPECT_FLOAT_EQ(a.u0, 0.0f);
    EXPECT_FLOAT_EQ(a.v0, 14.0f / 32.0f) << "the ink end row is the upper edge";
    EXPECT_FLOAT_EQ(a.u1, 0.125f);
    EXPECT_FLOAT_EQ(a.v1, 6.0f / 32.0f);
    EXPECT_EQ(a.glyphIndex, 'A');
    EXPECT_EQ(a.fontIndex, 0u);

    const GlyphInfo g = face->Glyph('g');
    ASSERT_EQ(g.valid, 1);
    EXPECT_FLOAT_EQ(g.y, -10.0f) << "5 rows above the baseline";
    EXPECT_FLOAT_EQ(g.height, 18.0f);
    EXPECT_FLOAT_EQ(g.y + g.height, 8.0f) << "4 rows below it";

    const GlyphInfo space = face->Glyph(' ');
    EXPECT_EQ(space.valid, 1);
    EXPECT_EQ(space.width, 0.0f);
    EXPECT_EQ(space.height, 0.0f);
    EXPECT_EQ(space.u1, 0.0f);
    EXPECT_FLOAT_EQ(space.advance, 16.0f);

    EXPECT_EQ(face->Kerning(a, g), 0.0f);
    EXPECT_EQ(face->AtlasGeneration(), 0u);
    const Engine::Render::UIFrame::DrawState image = face->AtlasImage();
    EXPECT_NE(image.data, atlas.Texture().pixels.data()) << "the face keeps a copy";
    EXPECT_EQ(image.size, 64u * 32 * 4);
    EXPECT_EQ(image.width, 64u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(image.mipCount, 1u);
    EXPECT_EQ(image.blockClass, 0u);
    EXPECT_EQ(image.version, 7u);
    EXPECT_FALSE(image.unversioned);
}

TEST(BitmapFace, LineHeightIsATenthMoreThanThePixelHeight) {
    InkAtlas atlas(64, 32, 8, 16, 10);
    atlas.Letter('x', 3).Letter('y', 7, 5);
    const auto face = Bitmap::Create(atlas.Texture(), 1, Latin1);
    ASSERT_NE(face, nullptr);
    for (const int pixels : {1, 13, 40}) {
        face->SetPixelHeight(pixels);
        EXPECT_FLOAT_EQ(face->LineHeight(), 1.1f * static_cast<float>(pixels)) << pixels;
    }
}

TEST(BitmapFace, CodesTheMapperRefusesOrMapsBelow32AreInvalid) {
    InkAtlas atlas = Letters();
    atlas.Letter(0x10, 8); // an entry the font has below 32
    const auto face =
        Bitmap::Create(atlas.Texture(), 1, [](std::uint32_t codePoint) -> std::optional<std::uint8_t> {
            if (codePoint == 'Q')
                return std::nullopt;
            if (codePoint == 0x2190)
                return 0x10;
            return Latin1(codePoint);
        });
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(12);
    EXPECT_EQ(face->Glyph('Q').valid, 0);
    EXPECT_EQ(face->Glyph(0x2190).valid, 0);
    EXPECT_EQ(face->Glyph('B').valid, 0) << "no entry in the font";
    EXPECT_EQ(face->Glyph(0x10000).valid, 0);
    EXPECT_EQ(face->Glyph('A').valid, 1);
}

// Two reference letters stand on a baseline 10 rows down and two on one 12 rows down: the smaller depth
// wins the tie.
TEST(BitmapFace, EqualBaselineCountsTakeTheSmallerDepth) {
    InkAtlas atlas(64, 32, 8, 16, 10);
    atlas.LetterAtDepth('H', 12, 6)
        .LetterAtDepth('k', 10, 6)
        .LetterAtDepth('E', 12, 6)
        .LetterAtDepth('x', 10, 4);
    const Bitmap::InkMeasure measure = Bitmap::MeasureInk(atlas.Texture());
    ASSERT_TRUE(measure.valid);
    EXPECT_EQ(measure.block.baselineDepth, 10.0f);
    // Against that baseline the letters standing lower reach 2 rows below it.
    EXPECT_EQ(measure.block.inkDescent, 2.0f);
    EXPECT_EQ(measure.block.inkAscent, 6.0f);
}

TEST(BitmapFace, AFontWithoutInkOnItsReferenceLettersGivesNoFace) {
    InkAtlas atlas(64, 32, 8, 16, 10);
    // Letters with descenders and digits are no reference; the reference letters are blank.
    atlas.Letter('g', 5, 4).Letter('1', 8).Blank('A').Blank('z');
    EXPECT_FALSE(Bitmap::MeasureInk(atlas.Texture()).valid);
    EXPECT_EQ(Bitmap::Create(atlas.Texture(), 1, Latin1), nullptr);
    // Ink below the alpha of 9 is no ink.
    InkAtlas faint(64, 32, 8, 16, 10);
    faint.Letter('A', 8, 0, 8);
    EXPECT_EQ(Bitmap::Create(faint.Texture(), 1, Latin1), nullptr);
    InkAtlas enough(64, 32, 8, 16, 10);
    enough.Letter('A', 8, 0, 9);
    EXPECT_NE(Bitmap::Create(enough.Texture(), 1, Latin1), nullptr);
}

TEST(BitmapFace, OnlyBitmapFontsOfFourByteTexelsQualify) {
    struct Case {
        const char* name;
        void (*spoil)(Engine::Resource::Textures::Texture&);
    };
    const Case cases[] = {
        {"no glyph table", [](auto& t) { t.font.valid = 0; }},
        {"a nominal size", [](auto& t) { t.font.sizeValue = 24.0f; }},
        {"block-compressed", [](auto& t) { t.pixelKind = Engine::Resource::Textures::PixelsDxt5; }},
        {"no width", [](auto& t) { t.width = 0; }},
        {"pixels short by one byte", [](auto& t) { t.pixels.pop_back(); }},
    };
    for (const Case& c : cases) {
        InkAtlas atlas = Letters();
        c.spoil(atlas.Texture());
        EXPECT_EQ(Bitmap::Create(atlas.Texture(), 1, Latin1), nullptr) << c.name;
    }
    const InkAtlas atlas = Letters();
    EXPECT_EQ(Bitmap::Create(atlas.Texture(), 1, Bitmap::CodeMapper()), nullptr) << "an empty mapper";
}

// A cell that reaches past the texture's left edge: only the texels inside are scanned, the image is
// drawn from the clamped U, and the advance keeps the unclamped width.
TEST(BitmapFace, CellsPartlyOutsideTheTextureAreClamped) {
    InkAtlas atlas = Letters();
    // 'A''s cell again, moved a quarter of the texture to the left: columns -16 .. 8.
    atlas.Cell('A', -0.25f, 0.0f, 0.125f, 0.5f);
    const Bitmap::GlyphInk ink = Bitmap::ScanGlyphInk(atlas.Texture(), atlas.Texture().font.glyphs['A']);
    EXPECT_EQ(ink.found, 1);
    EXPECT_EQ(ink.start, 6.0f);
    EXPECT_EQ(ink.end, 14.0f);
    const auto face = Bitmap::Create(atlas.Texture(), 1, Latin1);
    ASSERT_NE(face, nullptr);
    face->SetPixelHeight(24);
    const GlyphInfo a = face->Glyph('A');
    EXPECT_FLOAT_EQ(a.u0, 0.0f);
    EXPECT_FLOAT_EQ(a.width, 0.125f * 64 * 2);
    EXPECT_FLOAT_EQ(a.advance, 0.375f * 64 * 2);
}

} // namespace
