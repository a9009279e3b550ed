// The box a placeholder byte or a character takes in a font texture, and the cell glyph quads sample.
#include "ui/GlyphMetrics.h"

#include "input/InputFixture.h"
#include "support/GameConfigScope.h"

#include <gtest/gtest.h>

namespace {

using Engine::Input::GamepadButtonBinding;
using Engine::Input::KeyboardBinding;
using Engine::Resource::Textures::FontGlyph;
using Engine::Resource::Textures::Texture;
using Engine::Text::ActionGlyphBox;
using Engine::Text::GlyphBox;

// A 256 x 128 font texture; glyph entries as a test sets them.
Texture Font() {
    Texture font;
    font.width = 256;
    font.height = 128;
    font.font.valid = 1;
    return font;
}

FontGlyph Glyph(float left, float top, float right, float bottom, float advance, float height) {
    FontGlyph glyph;
    glyph.defined = 1;
    glyph.left = left, glyph.top = top, glyph.right = right, glyph.bottom = bottom;
    glyph.leftExtra = 0.01f, glyph.rightExtra = 0.02f;
    glyph.advance = advance, glyph.height = height;
    return glyph;
}

class GlyphMetricsTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetInputForTest(1); }
    void TearDown() override { Karnwick::Testing::ResetInputForTest(); }
    // Action 1's gamepad binding has an icon, or (for a keyboard binding) none.
    static void BindAction1(const Engine::Input::Binding& binding) {
        Engine::Input::CurrentBindings()[1] = {binding};
    }

    Karnwick::Testing::GameConfigScope gameConfig;
};

GlyphBox BoxOf(const Texture& font, std::uint8_t byte) {
    GlyphBox box;
    EXPECT_TRUE(ActionGlyphBox(&font, byte, box));
    return box;
}

// In the later games the byte's own glyph, a tenth wider with an icon.
TEST_F(GlyphMetricsTest, LaterGamesSizeIconsByTheBytesGlyph) {
    Texture font = Font();
    font.font.glyphs[0xBA] = Glyph(0.25f, 0.5f, 0.375f, 0.75f, 20.0f, 30.0f);
    BindAction1(GamepadButtonBinding{0});
    const GlyphBox icon = BoxOf(font, 0xBA);
    EXPECT_FLOAT_EQ(icon.width, 1.1f * (0.125f + 0.03f));
    EXPECT_FLOAT_EQ(icon.height, 0.25f);
    EXPECT_FLOAT_EQ(icon.advance, 22.0f);
    EXPECT_FLOAT_EQ(icon.pixelHeight, 30.0f);
    BindAction1(KeyboardBinding{44});
    const GlyphBox plain = BoxOf(font, 0xBA);
    EXPECT_FLOAT_EQ(plain.width, 0.155f);
    EXPECT_FLOAT_EQ(plain.advance, 20.0f);
}

// Without the byte's glyph the icon takes the height of glyph 185, else of "A": its V extent, and its
// height in font pixels, widened by the icon's aspect (1) and a tenth.
TEST_F(GlyphMetricsTest, WithoutItsGlyphAnIconTakesAReferenceGlyph) {
    BindAction1(GamepadButtonBinding{0});
    Texture font = Font();
    font.font.glyphs[185] = Glyph(0.0f, 0.25f, 0.1f, 0.5f, 9.0f, 16.0f);
    font.font.glyphs['A'] = Glyph(0.0f, 0.5f, 0.1f, 0.625f, 9.0f, 8.0f);
    GlyphBox box = BoxOf(font, 0xBA);
    EXPECT_FLOAT_EQ(box.height, 0.25f);
    EXPECT_FLOAT_EQ(box.width, 128.0f * 0.25f * 1.1f / 256.0f);
    EXPECT_FLOAT_EQ(box.pixelHeight, 16.0f);
    EXPECT_FLOAT_EQ(box.advance, 16.0f * 1.1f);
    // Glyph 185 without height: "A".
    font.font.glyphs[185].bottom = font.font.glyphs[185].top;
    box = BoxOf(font, 0xBA);
    EXPECT_FLOAT_EQ(box.height, 0.125f);
    EXPECT_FLOAT_EQ(box.pixelHeight, 8.0f);
    // Neither has a height: nothing.
    font.font.glyphs['A'] = FontGlyph{};
    box = BoxOf(font, 0xBA);
    EXPECT_EQ(box.width, 0.0f);
    EXPECT_EQ(box.advance, 0.0f);
}

// The first game sizes every icon by "A", even where the byte has a glyph of its own.
TEST_F(GlyphMetricsTest, TheFirstGameSizesIconsByGlyph65) {
    Engine::Core::App().gameIndex = 0;
    Karnwick::Testing::ResetInputForTest(0);
    Engine::Input::CurrentBindings()[1] = {GamepadButtonBinding{0}};
    Texture font = Font();
    font.font.glyphs[0x12] = Glyph(0.25f, 0.5f, 0.375f, 0.75f, 20.0f, 30.0f);
    font.font.glyphs[185] = Glyph(0.0f, 0.25f, 0.1f, 0.5f, 9.0f, 16.0f);
    font.font.glyphs['A'] = Glyph(0.0f, 0.5f, 0.1f, 0.625f, 9.0f, 8.0f);
    const GlyphBox box = BoxOf(font, 0x12);
    EXPECT_FLOAT_EQ(box.height, 0.125f);
    EXPECT_FLOAT_EQ(box.pixelHeight, 8.0f);
    EXPECT_FLOAT_EQ(box.advance, 8.8f);
}

TEST_F(GlyphMetricsTest, CharactersWithoutGlyphOrIconHaveNoBox) {
    Texture font = Font();
    GlyphBox box = BoxOf(font, 'q');
    EXPECT_EQ(box.width, 0.0f);
    EXPECT_EQ(box.height, 0.0f);
    EXPECT_EQ(box.advance, 0.0f);
    EXPECT_EQ(box.pixelHeight, 0.0f);
    // Bytes below 32 are measured by the space.
    font.font.glyphs[' '] = Glyph(0.0f, 0.0f, 0.0625f, 0.125f, 6.0f, 12.0f);
    EXPECT_FLOAT_EQ(BoxOf(font, 0x05).advance, 6.0f);
    EXPECT_FALSE(ActionGlyphBox(nullptr, 'q', box)) << "no texture";
}

TEST_F(GlyphMetricsTest, GlyphCellsComeFromTheGlyphTable) {
    Texture font = Font();
    font.font.glyphs['x'] = Glyph(0.25f, 0.5f, 0.375f, 0.75f, 20.0f, 30.0f);
    float cell[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(Engine::Text::GlyphTextureCell(&font, 'x', cell));
    EXPECT_EQ(cell[0], 0.25f);
    EXPECT_EQ(cell[1], 0.5f);
    EXPECT_EQ(cell[2], 0.375f);
    EXPECT_EQ(cell[3], 0.75f);
    font.font.valid = 0;
    float untouched[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(Engine::Text::GlyphTextureCell(&font, 'x', untouched));
    EXPECT_EQ(untouched[0], -1.0f);
    EXPECT_FALSE(Engine::Text::GlyphTextureCell(nullptr, 'x', untouched));
}

} // namespace
