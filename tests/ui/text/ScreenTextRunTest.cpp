// One line of a script screen text drawn on the window treated as 640 x 480: the first line only, glyph
// boxes squeezed towards the centre column on wide windows, the first two games' tweaks and placeholders
// that draw gamepad icons only when asked.
#include "ui/text/ScreenTextRun.h"

#include "input/InputFixture.h"
#include "support/InkAtlas.h"
#include "text/ActionPlaceholders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

namespace ui = Engine::UI;
using Engine::Render::UIFrame;
using Karnwick::Testing::InkAtlas;

struct Box {
    float left, top, right, bottom;
    std::uint32_t colour;
};

std::vector<Box> Boxes(const UIFrame& frame) {
    std::vector<Box> boxes;
    for (std::size_t i = 0; i + 6 <= frame.vertices.size(); i += 6) {
        Box b{1e9f, 1e9f, -1e9f, -1e9f, frame.vertices[i].colour};
        for (std::size_t k = i; k < i + 6; ++k) {
            b.left = std::min(b.left, frame.vertices[k].x);
            b.top = std::min(b.top, frame.vertices[k].y);
            b.right = std::max(b.right, frame.vertices[k].x);
            b.bottom = std::max(b.bottom, frame.vertices[k].y);
        }
        boxes.push_back(b);
    }
    return boxes;
}

// A font built from a font file (nominal size 24): every letter 10 px wide and 20 high, 1 px right of the
// pen and 18 px above the baseline, advancing 12 px.
InkAtlas FileFont() {
    InkAtlas atlas(64, 64, 8, 16, 4);
    for (const char c : std::string("ABCD \xBB"))
        atlas.Cell(static_cast<std::uint8_t>(c), 0.0f, 0.5f, 0.25f, 0.25f);
    auto& font = atlas.Texture().font;
    font.sizeValue = 24.0f;
    for (auto& glyph : font.glyphs) {
        glyph.advance = 12.0f;
        glyph.width = 10.0f;
        glyph.height = 20.0f;
        glyph.xOffset = 1.0f;
        glyph.yOffset = 18.0f;
    }
    return atlas;
}

UIFrame Frame(std::uint32_t width, std::uint32_t height) {
    UIFrame frame;
    frame.width = width;
    frame.height = height;
    return frame;
}

ui::ScreenTextRunStyle Style(std::int32_t x, std::int32_t y, float size) {
    ui::ScreenTextRunStyle style;
    style.x = x;
    style.y = y;
    style.size = size;
    style.colour = 0xFF102030u;
    return style;
}

TEST(ScreenTextRun, AFileFontsGlyphsStandOnTheBaselineAndOnlyTheFirstLineIsDrawnAndMeasured) {
    const InkAtlas atlas = FileFont();
    const auto* font = &atlas.Texture();
    EXPECT_EQ(ui::ScreenTextWidth(font, "AB\nCD", 24.0f), 24);
    EXPECT_EQ(ui::ScreenTextWidth(font, "A\x01Z", 24.0f), 12) << "control bytes and missing glyphs count nothing";
    UIFrame frame = Frame(640, 480);
    ui::DrawScreenTextRun(font, frame, "AB\nCD", Style(100, 200, 24.0f));
    const std::vector<Box> boxes = Boxes(frame);
    ASSERT_EQ(boxes.size(), 2u);
    // Baseline 480 - 200 = 280; top = 280 - 18; left = pen + 1.
    EXPECT_NEAR(boxes[0].left * 640.0f, 101.0f, 1e-3f);
    EXPECT_NEAR(boxes[0].right * 640.0f, 111.0f, 1e-3f);
    EXPECT_NEAR(boxes[0].top * 480.0f, 262.0f, 1e-3f);
    EXPECT_NEAR(boxes[0].bottom * 480.0f, 282.0f, 1e-3f);
    EXPECT_NEAR(boxes[1].left * 640.0f, 113.0f, 1e-3f) << "the pen advanced 12";
    EXPECT_EQ(boxes[0].colour, 0xFF102030u);
    // A file font's word 2 is the quad's top V.
    EXPECT_FLOAT_EQ(frame.vertices[0].v, 0.5f);
}

TEST(ScreenTextRun, AWideWindowSqueezesTheBoxesTowardsTheCentreAndACentredRunStaysCentred) {
    const InkAtlas atlas = FileFont();
    const auto* font = &atlas.Texture();
    UIFrame square = Frame(640, 480);
    UIFrame wide = Frame(1280, 720);
    ui::DrawScreenTextRun(font, square, "ABCD", Style(-1, 240, 24.0f));
    ui::DrawScreenTextRun(font, wide, "ABCD", Style(-1, 240, 24.0f));
    const std::vector<Box> a = Boxes(square);
    const std::vector<Box> b = Boxes(wide);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(b[i].right - b[i].left, (a[i].right - a[i].left) * 0.75f, 1e-5f);
        EXPECT_NEAR(b[i].left - 0.5f, (a[i].left - 0.5f) * 0.75f, 1e-5f) << "squeezed towards x = 320";
    }
    // (640 - 48) / 2 + 1 = 297: the run's advances span 297..345, its ink 298..344.
    EXPECT_NEAR((a.front().left + a.back().right) * 0.5f * 640.0f, 321.0f, 1e-3f);
    EXPECT_NEAR((b.front().left + b.back().right) * 0.5f * 640.0f, 320.75f, 1e-3f);
}

// The first two games' fonts (nominal size 0): a glyph's box comes from its atlas cell; bytes 189 and 190
// grow to 0.05 of the height and, like the other button glyphs, are drawn grey.
TEST(ScreenTextRun, BytesOf189And190OfAnOldFontGrowToAFiftiethOfTheHeight) {
    InkAtlas atlas(64, 64, 8, 16, 4);
    atlas.Cell('A', 0.0f, 0.5f, 0.1f, 0.55f).Cell(189, 0.0f, 0.5f, 0.1f, 0.55f);
    const auto* font = &atlas.Texture();
    UIFrame frame = Frame(640, 480);
    ui::DrawScreenTextRun(font, frame, "A\xBD", Style(100, 200, 18.0f));
    const std::vector<Box> boxes = Boxes(frame);
    ASSERT_EQ(boxes.size(), 2u);
    // h = (0.5525 - 0.4975) x 18 x 20 x 0.32 = 6.336 px; w = 0.1 x 18 / 24 x 640 = 48 px.
    EXPECT_NEAR(boxes[0].bottom - boxes[0].top, 6.336f / 480.0f, 1e-5f);
    EXPECT_NEAR(boxes[0].right - boxes[0].left, 48.0f / 640.0f, 1e-5f);
    EXPECT_NEAR(boxes[1].bottom - boxes[1].top, 0.05f, 1e-5f);
    const float k = 0.05f / (6.336f / 480.0f) - 1.0f;
    EXPECT_NEAR(boxes[1].right - boxes[1].left, 48.0f * (1.0f + k) / 640.0f, 1e-4f);
    EXPECT_EQ(boxes[0].colour, 0xFF102030u);
    EXPECT_EQ(boxes[1].colour, 0xFF808080u);
    // An old font's quad takes word 4 (the V plus the edge) at its top.
    EXPECT_FLOAT_EQ(frame.vertices[0].v, 0.5525f);
}

TEST(ScreenTextRun, APlaceholderDrawsItsIconOnlyWithTheIconsFlagAndAdvancesEitherWay) {
    const Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Input::CurrentBindings()[2] = {Engine::Input::GamepadButtonBinding{0}};
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(Engine::Input::GamepadButtonBinding{0});
    const InkAtlas atlas = FileFont();
    const auto* font = &atlas.Texture();
    UIFrame without = Frame(640, 480);
    UIFrame with = Frame(640, 480);
    ui::ScreenTextRunStyle style = Style(100, 200, 24.0f);
    ui::DrawScreenTextRun(font, without, "\xBB" "A", style);
    style.icons = true;
    ui::DrawScreenTextRun(font, with, "\xBB" "A", style);
    Karnwick::Testing::ResetInputForTest();
    ASSERT_TRUE(icon.found);
    const std::vector<Box> a = Boxes(without);
    const std::vector<Box> b = Boxes(with);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(a[0].left * 640.0f, 113.0f, 1e-3f) << "the placeholder still advanced";
    EXPECT_NEAR(b[1].left * 640.0f, 113.0f, 1e-3f);
    // The icon is fitted into the 10 x 20 glyph box and centred on it, in white with the colour's alpha.
    const float scale = std::min(20.0f / icon.height, 10.0f / icon.width);
    EXPECT_NEAR((b[0].right - b[0].left) * 640.0f, icon.width * scale, 1e-3f);
    EXPECT_NEAR((b[0].bottom - b[0].top) * 480.0f, icon.height * scale, 1e-3f);
    EXPECT_NEAR((b[0].left + b[0].right) * 320.0f, 106.0f, 1e-3f);
    EXPECT_NEAR((b[0].top + b[0].bottom) * 240.0f, 272.0f, 1e-3f);
    EXPECT_EQ(b[0].colour, 0xFFFFFFFFu);
}

TEST(ScreenTextRun, NothingIsDrawnWithoutAFontPixelsOrAFrameSize) {
    InkAtlas atlas = FileFont();
    UIFrame frame = Frame(640, 480);
    ui::DrawScreenTextRun(nullptr, frame, "A", Style(0, 0, 24.0f));
    UIFrame empty = Frame(0, 480);
    ui::DrawScreenTextRun(&atlas.Texture(), empty, "A", Style(0, 0, 24.0f));
    atlas.Texture().pixels.clear();
    ui::DrawScreenTextRun(&atlas.Texture(), frame, "A", Style(0, 0, 24.0f));
    EXPECT_TRUE(frame.vertices.empty());
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_EQ(ui::ScreenTextWidth(nullptr, "A", 24.0f), 0);
}

} // namespace
