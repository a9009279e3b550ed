// TrueType text runs over a small fixed face (glyphs 10 x 15 px above the baseline, advance 12.4, the
// space 6 px wide with no ink, A-V kerned by -2), and the game frame's redraw of slot 1 in DejaVuSans.
#include "ui/gametext/TextRuns.h"

#include "input/InputFixture.h"
#include "support/GameConfigScope.h"
#include "support/TrueTypeFonts.h"
#include "text/ActionPlaceholders.h"
#include "ui/faces/CodePoints.h"
#include "ui/faces/FontSets.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/TutorialTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Engine::UI::GlyphInfo;
using Engine::UI::TextRun;

// Metrics here are constants that ignore the pixel height set, so expected positions can be worked
// out by hand. A glyph's index is its code point, which lets Kerning recognise letters and lets a
// test compare the index with ByteToCodePoint.
class FixedFace : public Engine::UI::TextFace {
public:
    void SetPixelHeight(int pixels) override { pixels_ = pixels; }
    int PixelHeight() const override { return pixels_; }
    float Ascent() const override { return 16.0f; }
    float Descent() const override { return 4.0f; }
    float LineHeight() const override { return 20.5f; }
    GlyphInfo Glyph(std::uint32_t codePoint) override {
        GlyphInfo g;
        // Control codes leave before valid is set, so layout gets neither an advance nor a box for
        // them.
        if (codePoint < 32 || codePoint == 0x7F)
            return g;
        g.valid = 1;
        g.glyphIndex = static_cast<std::int32_t>(codePoint);
        // A space is valid and moves the pen but keeps the default box, which separates the width
        // of a line from the quads it draws.
        if (codePoint == ' ') {
            g.advance = 6.0f;
            return g;
        }
        // Y runs downwards from the baseline: -15 plus a height of 15 ends the box exactly on it,
        // so a baseline at 40 gives an unshadowed box from 25 to 40.
        g.x = 1.0f, g.y = -15.0f, g.width = 10.0f, g.height = 15.0f, g.advance = 12.4f;
        g.u0 = 0.1f, g.v0 = 0.2f, g.u1 = 0.3f, g.v1 = 0.4f;
        return g;
    }
    // Only A followed by V is kerned; V followed by A gives 0, so the order of the pair matters.
    float Kerning(const GlyphInfo& previous, const GlyphInfo& next) const override {
        return previous.glyphIndex == 'A' && next.glyphIndex == 'V' ? -2.0f : 0.0f;
    }
    std::uint64_t AtlasGeneration() const override { return 1; }
    Engine::Render::UIFrame::DrawState AtlasImage() const override { return {}; }

private:
    // Equal to Ascent plus Descent, 16 + 4. The icon test writes this height out as 20.0f, so a
    // new value here must be carried over there.
    int pixels_ = 20;
};

struct Quad {
    float left, top, right, bottom;
    std::uint32_t colour;
};

// Turns the vertex list back into pixel boxes, six vertices to a quad. Vertex positions are
// fractions of the frame, so the factors 200 and 100 fit only frames of that size. Taking the
// minimum and maximum makes the box independent of vertex order; the colour is that of the first
// vertex alone.
std::vector<Quad> Quads(const Engine::Render::UIFrame& frame) {
    std::vector<Quad> out;
    for (std::size_t q = 0; q + 6 <= frame.vertices.size(); q += 6) {
        // The bounds start inside out so that the first vertex replaces all four.
        Quad quad{1e9f, 1e9f, -1e9f, -1e9f, frame.vertices[q].colour};
        for (std::size_t i = q; i < q + 6; ++i) {
            quad.left = std::min(quad.left, frame.vertices[i].x * 200.0f);
            quad.right = std::max(quad.right, frame.vertices[i].x * 200.0f);
            quad.top = std::min(quad.top, frame.vertices[i].y * 100.0f);
            quad.bottom = std::max(quad.bottom, frame.vertices[i].y * 100.0f);
        }
        out.push_back(quad);
    }
    return out;
}

// The style keeps the address of the face and is given a span of the lines, so the caller must
// keep both alive until the draw is done.
Engine::UI::TextRunStyle Style(std::span<const TextRun> lines, Engine::UI::TextFace& face, std::uint32_t colour) {
    Engine::UI::TextRunStyle style;
    style.lines = lines;
    style.face = &face;
    style.centreX = 100.0f;
    style.firstLineY = 40.0f;
    style.shadowOffset = 2.0f;
    style.iconCentreOffset = -8.0f;
    style.frameWidth = 200.0f;
    style.frameHeight = 100.0f;
    style.textColour = colour;
    style.shadowColour = 0xFF000000u;
    // Differs from the face's own LineHeight of 20.5, so the position of a second line shows that
    // the style's advance is used.
    style.lineAdvance = 21.0f;
    return style;
}

TEST(TextRuns, LinesWidthsAndKerning) {
    FixedFace face;
    std::vector<TextRun> lines;
    ASSERT_EQ(Engine::UI::LayoutTextRuns(face, "", lines), 1u);
    EXPECT_EQ(lines[0].width, 0.0f) << "an empty text: one line of width 0";
    // A advances 12.4, the kerning takes back 2 and V starts at 10.4; its own advance then brings
    // the width to 22.8.
    ASSERT_EQ(Engine::UI::LayoutTextRuns(face, "AV\n", lines), 2u);
    EXPECT_FLOAT_EQ(lines[0].width, 12.4f - 2.0f + 12.4f);
    EXPECT_FLOAT_EQ(lines[0].glyphs[1].penX, 10.4f) << "the kerning moves the pen first";
    EXPECT_TRUE(lines[1].glyphs.empty()) << "a trailing line feed: an empty last line";
    // The trailing space counts towards the width: 12.4 + 0 + 6 = 18.4.
    ASSERT_EQ(Engine::UI::LayoutTextRuns(face, "A\x05 ", lines), 1u);
    EXPECT_FLOAT_EQ(lines[0].width, 18.4f) << "bytes below 32 add nothing";
    // Spaces only: a positive width, no quads.
    ASSERT_EQ(Engine::UI::LayoutTextRuns(face, "   ", lines), 1u);
    EXPECT_FLOAT_EQ(lines[0].width, 18.0f);
    Engine::Render::UIFrame frame;
    Engine::UI::DrawTextRuns(frame, Style({lines.data(), 1}, face, 0xFFFFFFFFu));
    EXPECT_TRUE(frame.vertices.empty());
}

// "AB" centred on x = 100: start round(100 - 12.4) = 88; glyph 2 at round(12.4) = 12 from it. The shadow
// pass first, offset by 2, then the main pass.
TEST(TextRuns, GlyphsAreCentredWithTheirShadowFirst) {
    FixedFace face;
    std::vector<TextRun> lines;
    // Three glyphs drawn in two passes give six quads: 0 to 2 are the shadows of both lines, 3 to
    // 5 the same glyphs in the text colour.
    const std::size_t n = Engine::UI::LayoutTextRuns(face, "AB\nA", lines);
    Engine::Render::UIFrame frame;
    frame.width = 200;
    frame.height = 100;
    Engine::UI::DrawTextRuns(frame, Style({lines.data(), n}, face, 0xFF336699u));
    const std::vector<Quad> quads = Quads(frame);
    ASSERT_EQ(quads.size(), 6u);
    // The last 1 is the glyph's own x offset, so the shadow of the first A starts at 91 and its
    // main quad at 89.
    EXPECT_NEAR(quads[0].left, 88.0f + 2.0f + 1.0f, 1e-3);
    EXPECT_NEAR(quads[0].top, 40.0f + 2.0f - 15.0f, 1e-3);
    EXPECT_EQ(quads[0].colour, 0xFF000000u);
    EXPECT_NEAR(quads[3].left, 89.0f, 1e-3) << "main pass";
    // An unrounded pen would put this edge at 101.4 instead of 101.
    EXPECT_NEAR(quads[4].left, 88.0f + 12.0f + 1.0f, 1e-3) << "the pen rounded";
    // The line is 12.4 wide, so it starts at round(93.8) = 94 whatever the width of the line
    // above.
    EXPECT_NEAR(quads[5].left, std::round(100.0f - 6.2f) + 1.0f, 1e-3) << "the second line centred alone";
    EXPECT_NEAR(quads[5].top, 40.0f + 21.0f - 15.0f, 1e-3);
    EXPECT_EQ(quads[5].colour, 0xFF336699u);
}

// A placeholder with a gamepad icon (second game, 0xBB): an icon element 1.1 times as wide as the face's
// height times the icon's aspect, drawn in the main pass only, its pen unrounded; black text, black icons.
TEST(TextRuns, PlaceholderIconsOnlyInTheMainPass) {
    const Karnwick::Testing::GameConfigScope gameConfig;
    Karnwick::Testing::ResetInputForTest(1);
    // Entry 2 is the one 0xBB stands for: with it emptied further down, the same byte is laid out
    // as a character. It must be set before the layout, which is where the icon is chosen.
    Engine::Input::CurrentBindings()[2] = {Engine::Input::GamepadButtonBinding{0}};
    const Engine::Text::GamepadIcon icon = Engine::Text::GamepadIconForBinding(Engine::Input::GamepadButtonBinding{0});
    FixedFace face;
    std::vector<TextRun> lines;
    // The literal is split because A is a hexadecimal digit and would otherwise be read as part of
    // the \xBB escape.
    const std::size_t n = Engine::UI::LayoutTextRuns(face, "A\xBB" "A", lines);
    // Input is reset before the first ASSERT, since a failing ASSERT returns at once and would
    // skip a later reset.
    Karnwick::Testing::ResetInputForTest();
    ASSERT_TRUE(icon.found);
    ASSERT_EQ(n, 1u);
    ASSERT_EQ(lines[0].glyphs.size(), 3u);
    const float a = 20.0f * icon.width / icon.height * 1.1f;
    EXPECT_EQ(lines[0].glyphs[1].icon, 1);
    EXPECT_FLOAT_EQ(lines[0].glyphs[1].penX, 12.4f);
    EXPECT_FLOAT_EQ(lines[0].width, 12.4f + a + 12.4f);
    Engine::Render::UIFrame frame;
    frame.width = 200;
    frame.height = 100;
    Engine::UI::DrawTextRuns(frame, Style({lines.data(), n}, face, 0x80000000u));
    const std::vector<Quad> quads = Quads(frame);
    ASSERT_EQ(quads.size(), 5u) << "two shadow glyphs, two glyphs and the icon";
    // The start of the line is rounded, but the icon's pen of 12.4 is added to it as it is.
    const float start = std::round(100.0f - lines[0].width * 0.5f);
    // The icon itself is drawn without the factor 1.1; the spare tenth is split evenly, which
    // leaves 0.05 w on each side. In the main pass it is quad 3, between the two letters.
    const float w = 20.0f * icon.width / icon.height;
    EXPECT_NEAR(quads[3].left, start + 12.4f + (a - w) * 0.5f, 1e-3);
    // The icon is centred 8 above the baseline, at 32, and is 20 high, so its top is at 22.
    EXPECT_NEAR(quads[3].top, 40.0f - 8.0f - 10.0f, 1e-3);
    EXPECT_EQ(quads[3].colour, 0x80000000u);
    // Without a binding the byte is a character of the code page.
    Karnwick::Testing::ResetInputForTest(1);
    Engine::Input::CurrentBindings()[2] = {};
    Engine::UI::LayoutTextRuns(face, "\xBB", lines);
    Karnwick::Testing::ResetInputForTest();
    ASSERT_EQ(lines[0].glyphs.size(), 1u);
    EXPECT_EQ(lines[0].glyphs[0].icon, 0);
    EXPECT_EQ(lines[0].glyphs[0].glyph.glyphIndex, static_cast<std::int32_t>(Engine::Text::ByteToCodePoint(0xBB)));
}

// The game frame takes slot 1 and draws each text in the tutorial set over its backdrop.
TEST(TextRuns, CapturedTutorialTextsAreRedrawnInTheTutorialSet) {
    const Karnwick::Testing::GameConfigScope gameConfig;
    // With the backdrop off, the frame holds glyph quads only, which the count of four below
    // depends on.
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    auto& sets = Engine::UI::FontSets();
    // The real set is moved aside and put back straight after the draw, ahead of the ASSERT that
    // could end the test early.
    std::unique_ptr<Engine::UI::FontSet> saved = std::move(sets[Engine::UI::TutorialFontSet]);
    sets[Engine::UI::TutorialFontSet] = std::make_unique<Engine::UI::FontSet>(
        std::vector<std::string>{Karnwick::Testing::DejaVuSansPath().string()});
    Engine::Text::CapturedText text;
    text.text = "Hi";
    text.alpha = 1.0f;
    // The box is in fractions of the frame: 0.4 to 0.6 of 200 px is 80 to 120, the limits checked
    // at the end.
    text.left = 0.4f, text.right = 0.6f, text.top = 0.45f, text.bottom = 0.55f;
    text.height = 0.1f;
    text.colour = 0x102030;
    Engine::Text::StoreCapturedText(Engine::Text::TutorialCaptureSlot, text);
    Engine::Render::UIFrame frame;
    frame.width = 200;
    frame.height = 100;
    Engine::UI::DrawCapturedTutorialTexts(frame);
    sets[Engine::UI::TutorialFontSet] = std::move(saved);
    EXPECT_TRUE(Engine::Text::CaptureSlots()[Engine::Text::TutorialCaptureSlot].texts.empty()) << "taken";
    const std::vector<Quad> quads = Quads(frame);
    ASSERT_EQ(quads.size(), 4u) << "two shadow glyphs, two glyphs";
    // The captured colour has no alpha byte; the separate alpha of 1 supplies the 0xFF.
    EXPECT_EQ(quads[2].colour, 0xFF102030u);
    EXPECT_EQ(quads[0].colour, 0xFF000000u);
    EXPECT_GT(quads[2].left, 80.0f);
    EXPECT_LT(quads[3].right, 120.0f) << "centred on the box";
}

} // namespace
