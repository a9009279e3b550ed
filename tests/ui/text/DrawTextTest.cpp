// Drawing menu texts with the TrueType menu font set (DejaVuSans from the test's system font folder), and
// the Text widget's fit, placement and layout cache.
#include "ui/text/DrawText.h"

#include "core/Log.h"
#include "core/UIFrame.h"
#include "input/InputFixture.h"
#include "support/FreeTypeOracle.h"
#include "support/GameConfigScope.h"
#include "text/ActionPlaceholders.h"
#include "support/MenuTextsScope.h"
#include "support/TrueTypeFonts.h"
#include "text/TextLanguages.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/text/TextLayout.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace ui = Engine::UI;
namespace kt = Karnwick::Testing;
using Engine::Render::UIFrame;

struct QuadBox {
    float left, top, right, bottom;
    std::uint32_t colour;
};

std::vector<QuadBox> Quads(const UIFrame& frame) {
    std::vector<QuadBox> quads;
    for (std::size_t i = 0; i + 6 <= frame.vertices.size(); i += 6) {
        QuadBox q{1e9f, 1e9f, -1e9f, -1e9f, frame.vertices[i].colour};
        for (std::size_t k = i; k < i + 6; ++k) {
            q.left = std::min(q.left, frame.vertices[k].x);
            q.top = std::min(q.top, frame.vertices[k].y);
            q.right = std::max(q.right, frame.vertices[k].x);
            q.bottom = std::max(q.bottom, frame.vertices[k].y);
        }
        quads.push_back(q);
    }
    return quads;
}

class DrawTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetClockForTesting([this] { return now += 2'000'000'000; });
        ASSERT_TRUE(Engine::Log::Open());
        saved = Engine::Config::ConfiguredFontSettings();
        Engine::Text::TextLanguage language;
        language.name = "Languages/English";
        language.displayName = "English";
        Engine::Text::TextLanguages() = {language};
        Engine::Text::CurrentTextLanguageIndex() = 0;
        Engine::Config::FontSettings settings = Engine::Config::DefaultFontSettings();
        settings.menu = "DejaVuSans.ttf";
        Engine::Config::ConfiguredFontSettings()["english"] = settings;
        ui::ReloadFontSets();
        ASSERT_TRUE(ui::SelectTextFont(0).TrueTypeMode());
    }
    void TearDown() override {
        ui::ClearFontSets();
        ui::EndTextFrame();
        Engine::Config::ConfiguredFontSettings() = saved;
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
    }
    // A frame of that size whose canvas fills it (4:3).
    ui::DrawContext Context(UIFrame& frame, std::uint32_t width, std::uint32_t height) {
        frame.width = width;
        frame.height = height;
        ui::DrawContext context;
        context.frame = &frame;
        context.viewport = {0.0f, 0.0f, 1.0f, 1.0f};
        return context;
    }

    kt::SystemFontFolder fonts;
    kt::MenuTextsScope texts{1};
    Engine::Config::FontSettingsMap saved;
    std::int64_t now = 0;
};

// Layout never depends on the on-screen size: the pens of the glyphs agree at 640 x 480 and 1280 x 960
// within the pixel snapping and the bearings' rounding, and every quad starts on a whole pixel.
TEST_F(DrawTextTest, TrueTypeLayoutIsTheSameAtTwoSizesOnWholePixels) {
    ui::TextStyle style;
    style.size = 0.05f;
    std::vector<QuadBox> quads[2];
    const std::uint32_t widths[2] = {640, 1280};
    for (int i = 0; i < 2; ++i) {
        UIFrame frame;
        ui::DrawText(Context(frame, widths[i], widths[i] * 3 / 4), "HAVE", {0.1f, 0.2f}, style, 0.0f);
        quads[i] = Quads(frame);
        for (const QuadBox& q : quads[i]) {
            EXPECT_NEAR(q.left * static_cast<float>(widths[i]), std::round(q.left * static_cast<float>(widths[i])),
                        1e-3f);
            EXPECT_NEAR(q.top * static_cast<float>(widths[i] * 3 / 4),
                        std::round(q.top * static_cast<float>(widths[i] * 3 / 4)), 1e-3f);
        }
    }
    ASSERT_EQ(quads[0].size(), 4u);
    ASSERT_EQ(quads[1].size(), 4u);
    const ui::TextFont font = ui::SelectTextFont(0);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(quads[0][k].left, quads[1][k].left, 2.0f / 640.0f) << k;
        EXPECT_NEAR(quads[0][k].top, quads[1][k].top, 2.0f / 480.0f) << k;
    }
    // The last glyph starts after the measured width of the first three (less its own bearing).
    const float pen = 0.1f + ui::MeasureLineWidth(font, "HAV", 0.05f, false);
    EXPECT_NEAR(quads[1][3].left, pen, 0.02f);
}

// Glyph positions in TrueType mode against FreeType's reading of the same font: the pen moves by the
// advances and kerning in font units at the text's size (size / (ascent - descent) of the canvas height
// per unit), each glyph's quad is its outline box at the on-screen pixel height (floor of the left and
// top, ceiling of the right and bottom) hung from the ascent, and its corner is snapped to the pixel.
TEST_F(DrawTextTest, TrueTypeGlyphsLandWhereFreeTypePlacesThem) {
    const kt::FreeTypeFont oracle(kt::ReadFontFile(kt::DejaVuSansPath()));
    constexpr std::uint32_t width = 1280, height = 960;
    constexpr float size = 0.1f;
    constexpr int pixels = 96; // the on-screen height: 960 x 0.1
    const std::string text = "AVATAR To Wavy LT";
    ui::TextStyle style;
    style.size = size;
    const ui::Point origin{0.05f, 0.3f};
    UIFrame frame;
    ui::DrawText(Context(frame, width, height), text, origin, style, 0.0f);
    const std::vector<QuadBox> quads = Quads(frame);
    ASSERT_EQ(quads.size(), text.size() - 3) << "no quad for the spaces";

    const double units = oracle.Units();
    const double canvasPerUnit = size / units * 3.0 / 4.0;     // across the 4:3 canvas
    const double screen = static_cast<double>(pixels) / units; // on-screen pixels per unit
    double pen = 0.0;                                          // font units
    std::size_t quad = 0;
    int kerned = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint32_t>(text[i]);
        const double kerning = i > 0 ? oracle.KerningUnits(static_cast<std::uint32_t>(text[i - 1]), c) : 0.0;
        kerned += kerning != 0.0 ? 1 : 0;
        pen += kerning;
        if (c != ' ') {
            const kt::FreeTypeFont::Box box = oracle.GlyphBox(c);
            const double left =
                std::round(width * (origin.x + pen * canvasPerUnit)) + std::floor(box.xMin * screen);
            const double top = std::round(height * (origin.y + oracle.AscentUnits() * size / units)) +
                               std::floor(-box.yMax * screen);
            const QuadBox& q = quads[quad++];
            SCOPED_TRACE(text.substr(0, i + 1));
            EXPECT_NEAR(q.left * width, left, 1.0);
            EXPECT_NEAR(q.top * height, top, 1.0);
            EXPECT_NEAR((q.right - q.left) * width, std::ceil(box.xMax * screen) - std::floor(box.xMin * screen),
                        0.01);
            EXPECT_NEAR((q.bottom - q.top) * height,
                        std::ceil(-box.yMin * screen) - std::floor(-box.yMax * screen), 0.01);
        }
        pen += oracle.AdvanceUnits(c);
    }
    EXPECT_GE(kerned, 5) << "the text holds pairs the font kerns";
}

// A text whose glyphs no longer fit the drawing face's atlas rebuilds it on the way (its glyphs placed
// before the rebuild are found again): it is drawn exactly as the same text drawn next from the rebuilt
// atlas, where every glyph was found once for the whole text.
TEST_F(DrawTextTest, ATextThatFillsTheAtlasIsDrawnAsFromTheRebuiltAtlas) {
    ui::TextStyle style;
    style.size = 0.025f; // 12 pixels in a 640 x 480 frame
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // How many other glyphs a fresh face holds before its atlas is rebuilt.
    std::vector<std::uint32_t> others;
    {
        ui::TextFace* face = ui::FontSets()[ui::MenuFontSet]->FaceForSize(12);
        ASSERT_NE(face, nullptr);
        const std::uint64_t generation = face->AtlasGeneration();
        for (std::uint32_t c = 0x100; c < 0x3000 && face->AtlasGeneration() == generation; ++c)
            if (face->Glyph(c).valid)
                others.push_back(c);
        ASSERT_NE(face->AtlasGeneration(), generation);
        others.resize(others.size() - 8);
    }
    ui::ReloadFontSets();
    ui::TextFace* face = ui::FontSets()[ui::MenuFontSet]->FaceForSize(12);
    for (const std::uint32_t c : others)
        face->Glyph(c);
    const std::uint64_t filled = face->AtlasGeneration();
    UIFrame first;
    ui::DrawText(Context(first, 640, 480), text, {0.1f, 0.2f}, style, 0.0f);
    ASSERT_NE(face->AtlasGeneration(), filled) << "the atlas was rebuilt while the text was drawn";
    UIFrame again;
    ui::DrawText(Context(again, 640, 480), text, {0.1f, 0.2f}, style, 0.0f);
    ASSERT_EQ(first.vertices.size(), again.vertices.size());
    ASSERT_EQ(first.vertices.size(), 35u * 6u) << "every letter";
    for (std::size_t i = 0; i < first.vertices.size(); ++i) {
        EXPECT_EQ(first.vertices[i].x, again.vertices[i].x) << i;
        EXPECT_EQ(first.vertices[i].y, again.vertices[i].y) << i;
        EXPECT_EQ(first.vertices[i].u, again.vertices[i].u) << i;
        EXPECT_EQ(first.vertices[i].v, again.vertices[i].v) << i;
    }
    ASSERT_EQ(first.batches.size(), 1u);
    EXPECT_EQ(first.batches[0].state.data, again.batches[0].state.data) << "one atlas image";
}

TEST_F(DrawTextTest, AlignmentOneCentresEachLineAndTheShadowIsOffset) {
    ui::TextStyle style;
    style.size = 0.05f;
    style.alignment = 1;
    style.shadow = 1;
    style.colour = 0xFFFFFFFFu;
    style.shadowColour = 0x80000000u;
    UIFrame frame;
    ui::DrawText(Context(frame, 1280, 960), "HH\nH", {0.5f, 0.2f}, style, 0.0f);
    const std::vector<QuadBox> quads = Quads(frame);
    ASSERT_EQ(quads.size(), 6u) << "three glyphs, shadow first";
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(quads[k].colour, 0x80000000u);
        EXPECT_EQ(quads[k + 3].colour, 0xFFFFFFFFu);
        // (2, 2) virtual pixels at size 0.05, snapped to whole pixels of 1280 x 960.
        EXPECT_NEAR(quads[k].left - quads[k + 3].left, 2.0f / 640.0f, 1.01f / 1280.0f);
        EXPECT_NEAR(quads[k].top - quads[k + 3].top, 2.0f / 480.0f, 1.01f / 960.0f);
    }
    const float firstCentre = (quads[3].left + quads[4].right) * 0.5f;
    const float secondCentre = (quads[5].left + quads[5].right) * 0.5f;
    EXPECT_NEAR(firstCentre, 0.5f, 0.01f);
    EXPECT_NEAR(secondCentre, 0.5f, 0.01f);
    EXPECT_GT(quads[5].top - quads[3].top, 0.049f) << "the second line is one size lower";
}

TEST_F(DrawTextTest, OpacityScalesAlphaAndBadInputDrawsWhatFitsOrNothing) {
    ui::TextStyle style;
    style.colour = 0xC0102030u;
    style.opacity = 0.5f;
    UIFrame frame;
    ui::DrawContext context = Context(frame, 640, 480);
    context.opacity = 0.5f;
    ui::DrawText(context, "H", {0.1f, 0.1f}, style, 0.0f);
    ASSERT_EQ(Quads(frame).size(), 1u);
    EXPECT_EQ(Quads(frame)[0].colour, 0x30102030u) << "192 x 0.25 = 48";

    UIFrame empty;
    ui::DrawText(Context(empty, 0, 0), "H", {0.1f, 0.1f}, style, 0.0f);
    EXPECT_TRUE(empty.vertices.empty());

    // 100,000 bytes of words, control bytes and bytes above 127, wrapped and unwrapped: every vertex finite.
    std::string big;
    for (int i = 0; big.size() < 100'000; ++i)
        big += (i % 7 == 0) ? std::string("\x01\x02 ") : (i % 5 == 0 ? std::string("\xF0\xFE ") : "word ");
    for (const float width : {0.0f, -1.0f, 0.3f}) {
        UIFrame many;
        ui::DrawText(Context(many, 640, 480), big, {0.0f, 0.0f}, style, width);
        EXPECT_FALSE(many.vertices.empty());
        for (const UIFrame::Vertex& v : many.vertices)
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << width;
    }
}

// A placeholder bound to the gamepad's South button is drawn as its icon, size high and as wide as the
// icon's proportion; a shadow whose RGB is 0 draws the icon black, the white pass white.
TEST_F(DrawTextTest, PlaceholdersAreIconsAndABlackShadowDrawsThemBlack) {
    const Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Input::CurrentBindings()[2] = {Engine::Input::GamepadButtonBinding{0}};
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice;
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(Engine::Input::GamepadButtonBinding{0});
    ASSERT_TRUE(icon.found);
    ui::TextStyle style;
    style.size = 0.05f;
    style.gameGlyphs = 1;
    style.shadow = 1;
    style.colour = 0xFF123456u;
    style.shadowColour = 0xFF000000u;
    UIFrame frame;
    ui::DrawText(Context(frame, 640, 480), "\xBB", {0.2f, 0.3f}, style, 0.0f);
    const std::vector<QuadBox> quads = Quads(frame);
    Karnwick::Testing::ResetInputForTest();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].colour, 0xFF000000u);
    EXPECT_EQ(quads[1].colour, 0xFFFFFFFFu);
    EXPECT_NEAR(quads[1].left, 0.2f, 1e-5f) << "icons are not snapped";
    EXPECT_NEAR(quads[1].right - quads[1].left, 0.05f * 480.0f * icon.width / icon.height / 640.0f, 1e-5f);
    EXPECT_NEAR(quads[1].bottom - quads[1].top, 0.05f, 1e-5f);
}

TEST_F(DrawTextTest, TextShrinksToFitAndNeverGrows) {
    ui::Text text("Hello there");
    text.SetSize(0.05f);
    const ui::Rect natural = text.Layout(0.0f, 1.0f);
    ASSERT_GT(natural.w, 0.0f);
    // Roomy: scale 1, centred vertically on the ink.
    text.Arrange({0.1f, 0.1f, natural.w * 2.0f, natural.h * 4.0f});
    EXPECT_EQ(text.Scale(), 1.0f);
    EXPECT_NEAR(text.Origin().y + natural.y + natural.h * 0.5f, 0.1f + natural.h * 2.0f, 1e-5f);
    EXPECT_NEAR(text.Origin().x, 0.1f - natural.x, 1e-5f);
    // Half as wide as its ink, on one line: the words wrap, then the two lines are scaled into the height.
    text.Arrange({0.0f, 0.0f, natural.w * 0.6f, natural.h});
    EXPECT_LT(text.Scale(), 1.0f);
    const ui::Rect fitted = text.Layout(natural.w * 0.6f, text.Scale());
    EXPECT_LE(fitted.w, natural.w * 0.6f + 1e-5f);
    EXPECT_LE(fitted.h, natural.h + 1e-5f);
    // Measure wraps to the width: the widest word's ink, or the width for a word wider than it.
    EXPECT_LT(text.Measure(natural.w * 0.6f).w, natural.w * 0.6f);
    ui::Text word("Unbreakable");
    const float wordWidth = word.Layout(0.0f, 1.0f).w;
    EXPECT_EQ(word.Measure(wordWidth * 0.5f).w, wordWidth * 0.5f);
    EXPECT_EQ(word.Measure(wordWidth * 0.5f).h, word.Layout(0.0f, 1.0f).h) << "a word is never broken";
}

// The widget keeps its wrapped text between frames: its picture is DrawText's with the wrap width, frame
// after frame and after the text changes.
TEST_F(DrawTextTest, TextDrawsWhatDrawTextDrawsWithItsWrapWidth) {
    ui::Text text("Resume the journey   from the last savepoint");
    const ui::Rect rect{0.1f, 0.1f, 0.2f, 0.2f};
    for (const char* label : {"Resume the journey   from the last savepoint", "Quit to the main menu"}) {
        text.SetText(label);
        text.Arrange(rect);
        for (int frame = 0; frame < 2; ++frame) {
            UIFrame drawn;
            text.Draw(Context(drawn, 1280, 960));
            ui::TextStyle scaled = text.Style();
            scaled.size *= text.Scale();
            UIFrame expected;
            ui::DrawText(Context(expected, 1280, 960), label, text.Origin(), scaled, text.WrapWidth());
            ASSERT_EQ(drawn.vertices.size(), expected.vertices.size()) << label;
            EXPECT_FALSE(drawn.vertices.empty());
            for (std::size_t i = 0; i < drawn.vertices.size(); ++i) {
                EXPECT_EQ(drawn.vertices[i].x, expected.vertices[i].x) << label << " " << i;
                EXPECT_EQ(drawn.vertices[i].y, expected.vertices[i].y) << label << " " << i;
            }
        }
    }
}

TEST_F(DrawTextTest, TextLayoutCacheKeepsUntilAValueOrGenerationChanges) {
    ui::Text text("Cached");
    text.Layout(0.3f, 1.0f);
    text.Layout(0.3f, 1.0f);
    EXPECT_EQ(text.LayoutsComputed(), 1u);
    text.SetText("Cached");
    text.SetAlignment(0);
    text.Layout(0.3f, 1.0f);
    EXPECT_EQ(text.LayoutsComputed(), 1u) << "the same values keep the cache";
    for (const float width : {0.1f, 0.2f, 0.4f, 0.5f})
        text.Layout(width, 1.0f);
    text.Layout(0.3f, 1.0f);
    EXPECT_EQ(text.LayoutsComputed(), 6u) << "four entries: the oldest was replaced";
    ui::ReloadFontSets();
    text.Layout(0.3f, 1.0f);
    EXPECT_EQ(text.LayoutsComputed(), 7u) << "new font sets rebuild the layout";
    text.SetText("Other");
    text.Layout(0.3f, 1.0f);
    EXPECT_EQ(text.LayoutsComputed(), 8u);
}

} // namespace
