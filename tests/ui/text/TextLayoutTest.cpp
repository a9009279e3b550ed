// The layout arithmetic of menu texts: bitmap glyphs placed by their formulas (hand-computed from the
// glyph table), line widths, ink bounds and greedy word wrapping.
#include "ui/text/TextLayout.h"

#include "resources/textures/Texture.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace ui = Engine::UI;
namespace tx = Engine::Resource::Textures;

// Slack for sums of floats; the expected values are worked out by hand in canvas units.
constexpr float Eps = 1e-5f;

// A 64 x 48 bitmap font of the first two games' kind (nominal size 0): 'A' is 0.1 wide with a 0.25 high
// cell, ' ' advances 0.05 without ink, 'B' has bearings. At size 0.05 (f = 1) and 48 x 1.3333334 / 64 = 1
// those are the canvas sizes.
tx::Texture FirstGamesFont() {
    // Starts with the nominal size left at 0, which is what selects the cell formulas; the font
    // file test below sets it to 48 to get the other path.
    tx::Texture font;
    font.width = 64;
    font.height = 48;
    font.font.valid = 1;
    font.pixels.assign(64 * 48 * 4, 0xFF);
    auto& a = font.font.glyphs['A'];
    // The V values stand 0.0025 inside the cell and the layout moves both edges out again, so the
    // height is (0.4975 + 0.0025) - (0.2525 - 0.0025) = 0.25.
    a = {1, 0.0f, 0.2525f, 0.1f, 0.4975f, 0.0f, 0.0f, 0, 0, 0, 0, 0};
    auto& space = font.font.glyphs[' '];
    space = {1, 0.1f, 0.2525f, 0.15f, 0.4975f, 0.0f, 0.0f, 0, 0, 0, 0, 0};
    auto& b = font.font.glyphs['B'];
    // The last two non-zero values are the bearings. Both count towards the advance: 0.25 + 0.01 +
    // 0.02 = 0.28 at size 0.05.
    b = {1, 0.25f, 0.5f, 0.5f, 0.75f, 0.01f, 0.02f, 0, 0, 0, 0, 0};
    return font;
}

ui::TextFont BitmapFont(const tx::Texture& texture) {
    ui::TextFont font;
    // Only a pointer is kept, so the texture must outlive the returned font.
    font.menuFont = &texture;
    font.valid = true;
    return font;
}

TEST(TextLayout, BitmapGlyphOfTheFirstGamesFollowsTheCellFormulas) {
    const tx::Texture texture = FirstGamesFont();
    const ui::TextFont font = BitmapFont(texture);
    // f = 2 at size 0.1; U 0.25..0.5; Vt = 0.75 + 0.0025, Vb = 0.5 - 0.0025; height factor 1.
    const ui::GlyphQuad q = ui::PlaceGlyph(font, 'B', ui::NoPreviousByte, {0.1f, 0.2f}, 0.1f);
    ASSERT_TRUE(q.valid);
    EXPECT_NEAR(q.x, 0.1f + 2.0f * 0.01f, Eps);
    // The glyph starts a sixth of the size below the given point: 0.2 + 0.1 x 0.16666669 =
    // 0.21667.
    EXPECT_NEAR(q.y, 0.2f + 0.1f * 0.16666669f, Eps);
    EXPECT_NEAR(q.w, 0.5f, Eps);
    EXPECT_NEAR(q.h, 0.255f * 2.0f, Eps);
    EXPECT_NEAR(q.u0, 0.25f, Eps);
    EXPECT_NEAR(q.v0, 0.7525f, Eps);
    EXPECT_NEAR(q.u1, 0.5f, Eps);
    EXPECT_NEAR(q.v1, 0.4975f, Eps);
    EXPECT_NEAR(q.advance, (0.25f + 0.03f) * 2.0f, Eps);
}

TEST(TextLayout, BitmapGlyphOfAFontFileFollowsItsPixelMetrics) {
    tx::Texture texture = FirstGamesFont();
    texture.font.sizeValue = 48;
    auto& g = texture.font.glyphs['C'];
    // The pixel metrics are advance 32, height 48, width 64, x offset 6.4 and y offset 4.8. The V
    // values are used as they stand, without the 0.0025 edge.
    g = {1, 0.1f, 0.2f, 0.3f, 0.4f, 0, 0, 32.0f, 48.0f, 64.0f, 6.4f, 4.8f};
    // k = 0.1 x 480 / 48 = 1.
    const ui::GlyphQuad q = ui::PlaceGlyph(BitmapFont(texture), 'C', ui::NoPreviousByte, {0.1f, 0.2f}, 0.1f);
    ASSERT_TRUE(q.valid);
    EXPECT_NEAR(q.x, 0.11f, Eps);
    // The baseline lies one size below the pen and the y offset lifts the glyph from it: 0.2 + 0.1
    // - 4.8 / 480 = 0.29.
    EXPECT_NEAR(q.y, 0.29f, Eps);
    EXPECT_NEAR(q.w, 0.1f, Eps);
    EXPECT_NEAR(q.h, 0.1f, Eps);
    EXPECT_NEAR(q.v0, 0.2f, Eps);
    EXPECT_NEAR(q.v1, 0.4f, Eps);
    EXPECT_NEAR(q.advance, 32.0f * 24.0f / 48.0f / 640.0f * 2.0f, Eps);
}

TEST(TextLayout, ControlBytesAndBytesWithoutGlyphsDoNotMoveThePen) {
    const tx::Texture texture = FirstGamesFont();
    const ui::TextFont font = BitmapFont(texture);
    EXPECT_FALSE(ui::PlaceGlyph(font, 0x1F, ui::NoPreviousByte, {}, 0.05f).valid);
    EXPECT_FALSE(ui::PlaceGlyph(font, 'Z', ui::NoPreviousByte, {}, 0.05f).valid);
    // Only A, the space and A count: 0.1 + 0.05 + 0.1 = 0.25. The hex escapes stop at Z and at the
    // space, since neither is a hex digit.
    EXPECT_NEAR(ui::MeasureLineWidth(font, "A\x01Z\xFF A", 0.05f, false), 0.25f, Eps);
    const ui::Rect ink = ui::TextInkBounds(font, "A\x01Z A", 0.05f, 0.05f, false, 0);
    EXPECT_NEAR(ink.x, 0.0f, Eps);
    EXPECT_NEAR(ink.w, 0.25f, Eps) << "the second A starts at 0.15";
}

// The last argument is the alignment: 0 starts a line at x = 0, 1 centres it on 0 and 2 ends it
// there. The result is the union of the glyph boxes over the lines.
TEST(TextLayout, InkBoundsCentreEachLineAndLeaveSpacesOut) {
    const tx::Texture texture = FirstGamesFont();
    const ui::TextFont font = BitmapFont(texture);
    const float top = 0.05f * 0.16666669f;
    const ui::Rect one = ui::TextInkBounds(font, "A", 0.05f, 0.05f, false, 1);
    EXPECT_NEAR(one.x, -0.05f, Eps);
    EXPECT_NEAR(one.w, 0.1f, Eps);
    EXPECT_NEAR(one.y, top, Eps);
    EXPECT_NEAR(one.h, 0.25f, Eps);
    const ui::Rect two = ui::TextInkBounds(font, "AA\nA", 0.05f, 0.05f, false, 1);
    EXPECT_NEAR(two.x, -0.1f, Eps);
    EXPECT_NEAR(two.w, 0.2f, Eps);
    EXPECT_NEAR(two.h, 0.05f + 0.25f, Eps) << "the second line's top is one line step lower";
    // The line is 0.1 + 0.05 = 0.15 wide and ends at 0, so its ink covers -0.15 to -0.05.
    const ui::Rect right = ui::TextInkBounds(font, "A ", 0.05f, 0.05f, false, 2);
    EXPECT_NEAR(right.x, -0.15f, Eps) << "the trailing space counts for the width, not for the ink";
    EXPECT_NEAR(right.w, 0.1f, Eps);
    // Without ink the size must come out as 0, not as the negative extent of a box that no glyph
    // ever widened.
    const ui::Rect spaces = ui::TextInkBounds(font, "   ", 0.05f, 0.05f, false, 0);
    EXPECT_EQ(spaces.w, 0.0f);
    EXPECT_EQ(spaces.h, 0.0f);
}

TEST(TextLayout, WrapsGreedilyByWords) {
    const tx::Texture texture = FirstGamesFont();
    const ui::TextFont font = BitmapFont(texture);
    // "AA A" is 0.35 of ink, "A AAAA" 0.55: "AAAA" (0.4) is wider than 0.3 and stands alone.
    struct Case {
        const char* text;
        float width;
        const char* wrapped;
    } const cases[] = {
        {"AA  A   AAAA", 0.3f, "AA\nA\nAAAA"},
        {"AA A AAAA", 0.35f, "AA A\nAAAA"},
        {"   AA\n  A  A", 1.0f, "AA\nA A"},
        {"AAAA", 0.1f, "AAAA"},
        {"A\n\nA", 1.0f, "A\n\nA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::WrapText(font, c.text, 0.05f, c.width, false), c.wrapped) << c.text << " at " << c.width;
}

// Nothing installed: no font set and no menu font.
TEST(TextLayout, WithoutAnyFontEveryMeasureIsZero) {
    // Both fonts are global, so a font left installed by another test would make the zeros below
    // meaningless; the assertions stop the test in that case.
    ASSERT_EQ(Engine::Text::CurrentMenuFont(), nullptr);
    ASSERT_EQ(ui::FontSets()[ui::MenuFontSet], nullptr);
    EXPECT_FALSE(ui::SelectTextFont(0).valid);
    EXPECT_EQ(ui::MeasureTextWidth("Hello\nthere", 0.05f), (ui::Size{}));
    const ui::Rect bounds = ui::MeasureTextBounds("Hello", 0.05f);
    EXPECT_EQ(bounds.w, 0.0f);
    EXPECT_EQ(bounds.h, 0.0f);
}

} // namespace
