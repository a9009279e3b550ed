// What the renderer draws over a movie picture: the screen texts as they are, and while captions run the
// captions enlarged by the text size setting over their backdrop.
#include "movies/MovieCaptions.h"
#include "movies/MoviePlayback.h"

#include "archive/MainArchive.h"
#include "core/config/Settings.h"
#include "movies/MovieRequest.h"
#include "resources/GameResourceLoader.h"
#include "support/DemoMenuFontScope.h"
#include "support/MovieStateScope.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

using Engine::Render::UIFrame;

// The bounds start inside out, so the first vertex sets all four edges; with no vertices left
// stays greater than right, and a width taken from them is hugely negative.
struct Extent {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
};

// Measures the vertices from an index to the end of the frame, so it relies on draw order: passing
// the index where the last quads begin isolates them from whatever was drawn before.
Extent Bounds(const UIFrame& frame, std::size_t from) {
    Extent e;
    for (std::size_t i = from; i < frame.vertices.size(); ++i) {
        e.left = std::min(e.left, frame.vertices[i].x);
        e.right = std::max(e.right, frame.vertices[i].x);
        e.top = std::min(e.top, frame.vertices[i].y);
        e.bottom = std::max(e.bottom, frame.vertices[i].y);
    }
    return e;
}

UIFrame Frame() {
    UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    return frame;
}

TEST(MovieOverlay, ScreenTextsAreDrawnAsTheyAreAndRunningCaptionsEnlargedOverABackdrop) {
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    const Karnwick::Testing::MovieStateScope scope(1);
    Engine::Text::ScreenText::Show("ABC", 0.4f, 0.9f, 0xFFFFFFFFu, 1.0f, 1.0f, 24.0f);

    // Drawn before any caption state is set, as the reference: 18 vertices are three glyphs of six
    // each, with no shadow quads among them.
    UIFrame plain = Frame();
    Engine::Movies::DrawOverlay(plain);
    ASSERT_EQ(plain.vertices.size(), 18u) << "three glyphs, no backdrop";
    const Extent text = Bounds(plain, 0);

    // State 3 is a caption fully shown. Setting it by hand makes the same "ABC" count as a running
    // caption, so only the enlargement and the backdrop differ from the plain frame.
    Engine::Movies::Captions().captionState = 3;
    Engine::Config::CurrentSettings().game.textSize = 150;
    Engine::Config::CurrentSettings().game.textBackdrop = 40;
    UIFrame captions = Frame();
    Engine::Movies::DrawOverlay(captions);
    ASSERT_GT(captions.vertices.size(), 18u) << "the backdrop comes first";
    // The glyphs are the last 18 vertices, as the backdrop has to be drawn under them. The ASSERT
    // above keeps this subtraction from reaching zero or wrapping.
    const std::size_t glyphs = captions.vertices.size() - 18;
    const Extent enlarged = Bounds(captions, glyphs);
    EXPECT_NEAR(enlarged.right - enlarged.left, (text.right - text.left) * 1.5f, 1e-4f);
    EXPECT_NEAR(enlarged.bottom - enlarged.top, (text.bottom - text.top) * 1.5f, 1e-4f);
    // Equal sums of left and right mean equal centres: at 150 percent a block of width w grows by
    // w / 4 on either side.
    EXPECT_NEAR(enlarged.left + enlarged.right, text.left + text.right, 1e-4f) << "about the block's centre";
    const Extent box = Bounds(captions, 0);
    EXPECT_LE(box.left, enlarged.left);
    EXPECT_GE(box.right, enlarged.right);
}

// The prompt "Hold ESC to skip" on a keyboard ends 0.0375 from the right edge; its bar, while cancel is
// held, spans the prompt: the second game's dark red behind (alpha 160) and red over the held fraction.
TEST(MovieOverlay, TheHoldToSkipPromptAndItsBarEndAtTheRightMargin) {
    const Karnwick::Testing::DemoMenuFontScope font;
    ASSERT_TRUE(font.installed);
    const Karnwick::Testing::MovieStateScope scope(1);
    Engine::Resource::GameResourceLoader loader(vur::Archive::MainArchive().get());
    // A reference to the global pointer itself, so the assignment below installs the local loader
    // for the drawing code. The old pointer must go back before the loader is destroyed; an ASSERT
    // placed in between would return early and leave it dangling.
    Engine::Resource::GameResourceLoader*& instance = Engine::Resource::GameResourceLoader::Instance();
    Engine::Resource::GameResourceLoader* const saved = instance;
    instance = &loader;
    std::snprintf(Engine::Movies::Request().name, sizeof(Engine::Movies::Request().name), "CINE0100.bik");
    Engine::Movies::Request().promptAlpha = 1.0;
    Engine::Movies::Request().holdProgress = 0.5;
    UIFrame frame = Frame();
    Engine::Movies::DrawOverlay(frame);
    // Only the alpha changes; holdProgress stays at 0.5, so the empty frame shows that the bar
    // vanishes together with the words.
    Engine::Movies::Request().promptAlpha = 0.0;
    UIFrame hidden = Frame();
    Engine::Movies::DrawOverlay(hidden);
    instance = saved;

    EXPECT_TRUE(hidden.vertices.empty()) << "the prompt's alpha is 0";
    ASSERT_GE(frame.vertices.size(), 24u);
    // The two bars are the last two quads, the dark one first and then the red one, six vertices
    // each. The words come before them.
    const std::size_t bars = frame.vertices.size() - 12;
    const Extent back = Bounds(frame, bars);
    const Extent fore = Bounds(frame, bars + 6);
    // In pixels of the 640 x 480 frame: the right edge is at 616, 24 from the border, the top at
    // 457 and the height is 3.
    EXPECT_NEAR(back.right, 0.9625f, 1e-5f);
    EXPECT_NEAR(back.top, 0.9520833f, 1e-5f);
    EXPECT_NEAR(back.bottom - back.top, 0.00625f, 1e-5f);
    EXPECT_NEAR(fore.right - fore.left, (back.right - back.left) * 0.5f, 1e-5f);
    EXPECT_EQ(frame.vertices[bars].colour, 0xA0370808u);
    EXPECT_EQ(frame.vertices[bars + 6].colour, 0xFFD21C1Cu);
    // Bounds always runs to the end of a frame, so the words are copied into a frame without the
    // bars to be measured alone.
    const Extent words = Bounds(UIFrame{frame.width, frame.height,
                                        {frame.vertices.begin(), frame.vertices.begin() + static_cast<std::ptrdiff_t>(bars)}, {}},
                                0);
    EXPECT_GE(words.left, back.left - 1e-5f) << "the words start where the bar does";
    EXPECT_LE(words.right, back.right + 3.0f / 640.0f) << "and end with it (the shadow 2 px further)";
}

} // namespace
