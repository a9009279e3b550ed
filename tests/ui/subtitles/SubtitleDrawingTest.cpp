// Subtitles on screen in a TrueType face (DejaVuSans): UTF-8 and menu-coded texts, words broken into
// balanced lines, and the blocks of the active cues and captured captions stacked above the bottom edge.
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/subtitles/SubtitleFaceState.h"

#include "subtitles/SubtitleFile.h"
#include "subtitles/Subtitles.h"
#include "support/GameConfigScope.h"
#include "support/TrueTypeFonts.h"
#include "ui/faces/TrueTypeFace.h"
#include "ui/gametext/CaptureSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

namespace sub = Engine::Subtitles;
using Engine::Render::UIFrame;

// Lays out and draws subtitles with a real font and checks code points, line widths and the
// vertices of the drawn frame. Layout tests use the fixture's face directly, at 20 pixels. Drawing
// tests go through DrawCues, which hands that face to the shared subtitle faces, sets the active
// cues and draws one frame. A glyph is two triangles, six vertices, with positions as fractions of
// the frame, so quad n starts at vertex 6n. The faces and active cues are shared state, which
// TearDown empties after each test.
class SubtitleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        face = Engine::UI::TrueType::CreateFromBytes({Karnwick::Testing::ReadFontFile(Karnwick::Testing::DejaVuSansPath())});
        ASSERT_TRUE(face);
        face->SetPixelHeight(20);
    }
    // The active cues are pointers to cues local to a test, so the list must be emptied before the
    // next test can draw from it.
    void TearDown() override {
        sub::DestroyFonts();
        sub::ActiveCues().clear();
    }
    sub::ColouredText Utf8(std::string_view text) {
        sub::ColouredText out;
        sub::AppendUtf8(text, sub::SubtitleTextColour, out);
        return out;
    }
    // Installs the face as the subtitle face and draws the cues into a frame of that size.
    UIFrame DrawCues(const std::vector<const sub::Cue*>& cues, std::uint32_t width, std::uint32_t height) {
        // Only the first call finds a face to install. The move leaves the member null, so a
        // second call in the same test draws with the face already installed instead of replacing
        // it with nothing.
        if (face)
            sub::Faces().subtitleFace = std::move(face);
        sub::ActiveCues() = cues;
        UIFrame frame;
        frame.width = width;
        frame.height = height;
        sub::Draw(frame);
        return frame;
    }
    sub::Cue Cue(std::string speaker, std::string text) {
        sub::Cue cue;
        cue.speaker = std::move(speaker);
        cue.text = std::move(text);
        return cue;
    }
    // Owned here until a test or DrawCues moves it out, and null from then on. Tests that inspect
    // it after drawing take the raw pointer first.
    std::unique_ptr<Engine::UI::TextFace> face;
    Karnwick::Testing::GameConfigScope config;
};

TEST_F(SubtitleDrawing, MalformedUtf8BecomesTheReplacementCharacterAndMenuCodesGoThroughTheCodePage) {
    // C3 A9 is a whole sequence and gives E9. E2 82 lacks its third byte and gives one replacement
    // for each of its two bytes, without swallowing the b. The literal is split because \x82b
    // would be read as a single escape.
    const sub::ColouredText text = Utf8("a\xC3\xA9\xE2\x82" "b\xFF");
    const std::vector<std::uint32_t> expected = {'a', 0xE9, 0xFFFD, 0xFFFD, 'b', 0xFFFD};
    ASSERT_EQ(text.size(), expected.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(text[i].codePoint, expected[i]) << i;
    Engine::Core::App().gameIndex = 1; // 0xBB is a placeholder of the later games
    sub::ColouredText codes;
    // Five bytes leave three characters: A, the euro sign for 0x80, and the line feed, which is
    // kept although it is a control byte. 0x01 and 0xBB go.
    sub::AppendGlyphCodes("A\x80\n\x01\xBB", codes);
    ASSERT_EQ(codes.size(), 3u) << "control bytes and placeholders are dropped";
    EXPECT_EQ(codes[1].codePoint, 0x20ACu) << "code page 1252";
    EXPECT_EQ(codes[2].codePoint, '\n');
}

TEST_F(SubtitleDrawing, ALineFeedStartsALineAndAWordWiderThanTheMaximumStandsAlone) {
    // At 1000 pixels both words would fit on one line, so the second line can only come from the
    // line feed.
    const std::vector<sub::TextLine> fed = sub::LayoutLines(*face, Utf8("Hi\nthere"), 1000.0f);
    ASSERT_EQ(fed.size(), 2u);
    const std::vector<sub::TextLine> wide = sub::LayoutLines(*face, Utf8("a Extraordinarily b"), 60.0f);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_GT(wide[1].width, 60.0f) << "it overflows its line";
    // All 15 letters are in the one line, so the word was neither split nor given a glyph for a
    // space beside it.
    EXPECT_EQ(wide[1].glyphs.size(), 15u);
    EXPECT_TRUE(sub::LayoutLines(*face, Utf8("  \t "), 100.0f).empty());
}

TEST_F(SubtitleDrawing, ALongCueIsBalancedIntoLinesOfAboutEqualWidth) {
    const sub::ColouredText text = Utf8("one two three four five six seven eight nine ten eleven twelve");
    // A maximum no text reaches keeps all twelve words on one line, which gives the unbroken
    // width.
    const float full = sub::LayoutLines(*face, text, 1e6f).front().width;
    // Filling the first line to the brim would leave about 0.75 and 0.25 of the full width, half
    // of it apart. The limit of 0.15 below therefore passes only if the break moves towards the
    // middle.
    const std::vector<sub::TextLine> lines = sub::LayoutLines(*face, text, full * 0.75f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LT(std::fabs(lines[0].width - lines[1].width), full * 0.15f)
        << lines[0].width << " against " << lines[1].width;
}

TEST_F(SubtitleDrawing, TheSizeFollowsTheFrameHeightAndTheTextSizeClampedFrom12) {
    // Taken before DrawCues moves the face away. The face itself lives on among the subtitle
    // faces, so the pointer stays good until TearDown.
    Engine::UI::TextFace* drawn = face.get();
    const sub::Cue cue = Cue("", "Hello");
    DrawCues({&cue}, 1920, 1080);
    EXPECT_EQ(drawn->PixelHeight(), 39) << "lroundf(38.88)";
    // 240 x 0.036 is 8.64, which would round to 9, so the lower limit of 12 applies.
    DrawCues({&cue}, 320, 240);
    EXPECT_EQ(drawn->PixelHeight(), 12);
}

// Two cues form two blocks: the second's line on the last baseline (0.93 of the height less the margin),
// the first's a line and the block gap above; the speaker's name and colon in the speaker colour.
TEST_F(SubtitleDrawing, TwoCuesStackAboveTheLastBaselineSeparatedByTheBlockGap) {
    // Without a backdrop the frame holds glyph quads alone, which the quad numbers below rely on.
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    Engine::Config::CurrentSettings().game.subtitleSpeakerNames = true;
    Engine::UI::TextFace* drawn = face.get();
    const sub::Cue first = Cue("", "H");
    const sub::Cue second = Cue("Deck", "H");
    const UIFrame frame = DrawCues({&first, &second}, 800, 600);
    // Read after drawing, so that the glyph's measures are those of the pixel height the frame was
    // drawn at.
    const Engine::UI::GlyphInfo h = drawn->Glyph('H');
    ASSERT_EQ(frame.vertices.size() % 6, 0u);
    ASSERT_EQ(frame.vertices.size() / 6, 1u + 5u + 1u) << "H, Deck: (the space has no quad) and H";
    const int size = 22; // lroundf(600 x 0.036)
    const float lastBaseline = std::round(600.0f * 0.93f - std::round(drawn->Descent() * 0.45f));
    // 22 x 0.3 is 6.6, so the gap is 7 pixels.
    const float gap = std::round(size * 0.3f);
    // The top edge of a quad in pixels: the least y of its six vertices, scaled back by the frame
    // height.
    auto top = [&](std::size_t quad) {
        float y = 1e9f;
        for (std::size_t k = quad * 6; k < quad * 6 + 6; ++k)
            y = std::min(y, frame.vertices[k].y);
        return y * 600.0f;
    };
    // Quad 0 is the first cue's H, quads 1 to 5 are "Deck:", and quad 6 is the second cue's H.
    EXPECT_NEAR(top(6), lastBaseline + h.y, 1e-3f);
    EXPECT_NEAR(top(0), lastBaseline - std::ceil(drawn->LineHeight()) - gap + h.y, 1e-3f);
    EXPECT_EQ(frame.vertices[6].colour, sub::SpeakerColour);
    EXPECT_EQ(frame.vertices[6 * 6].colour, sub::SubtitleTextColour);
}

TEST_F(SubtitleDrawing, TheBackdropComesFirstAndLeavesTheGlyphsAsTheyAre) {
    const sub::Cue cue = Cue("", "A tone from the deck");
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    const UIFrame plain = DrawCues({&cue}, 800, 600);
    // The setting is a percentage: 40 gives the 0.4 in the alpha checked below.
    Engine::Config::CurrentSettings().game.textBackdrop = 40;
    const UIFrame boxed = DrawCues({&cue}, 800, 600);
    ASSERT_GT(boxed.vertices.size(), plain.vertices.size());
    // The surplus vertices belong to the backdrop. Skipping them lines up the glyphs of both
    // frames, which works only if the backdrop is put in first, so that the text covers it.
    const std::size_t offset = boxed.vertices.size() - plain.vertices.size();
    for (std::size_t i = 0; i < plain.vertices.size(); ++i) {
        EXPECT_EQ(boxed.vertices[offset + i].x, plain.vertices[i].x);
        EXPECT_EQ(boxed.vertices[offset + i].y, plain.vertices[i].y);
    }
    EXPECT_EQ(boxed.vertices[0].colour >> 24, 102u) << "the backdrop alpha: 0.4 x 255";
}

TEST_F(SubtitleDrawing, CapturedCaptionsAreDrawnOnceInTheCaptionFace) {
    // This leaves the fixture's face null, so DrawCues installs no subtitle face and whatever is
    // drawn comes from the caption face.
    sub::Faces().captionFace = std::move(face);
    Engine::Text::CapturedText caption;
    caption.text = "AB";
    caption.alpha = 0.5f;
    Engine::Text::StoreCapturedText(Engine::Text::SubtitleCaptureSlot, caption);
    // The same text is stored twice before one frame. Drawn twice it would give 24 vertices
    // instead of 12.
    Engine::Text::StoreCapturedText(Engine::Text::SubtitleCaptureSlot, caption);
    Engine::Config::CurrentSettings().game.textBackdrop = 0;
    UIFrame frame = DrawCues({}, 800, 600);
    ASSERT_EQ(frame.vertices.size(), 12u) << "one text of two glyphs";
    EXPECT_EQ(frame.vertices[0].colour, 0x80F0F0F0u) << "alpha 0xFF x 0.5 + 0.5";
    UIFrame next = DrawCues({}, 800, 600);
    EXPECT_TRUE(next.vertices.empty()) << "captured texts are taken by the frame that draws them";
}

} // namespace
