// The credits page: the logo movie after half a second of updates, the credits movie when the logo ends
// (also when skipped), the backdrop's fade and the way back; every input swallowed.
#include "menus/pages/Credits.h"

#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "support/GamePageScope.h"
#include "support/MovieStateScope.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace Karnwick::Testing;
using Engine::UI::Credits;
using State = Credits::State;

// An eighth is exact in binary, so four steps add up to exactly 0.5 and the test can tell reaching
// the limit from passing it.
constexpr float Step = 0.125f;

void UpdateCredits(Credits& page, int count) {
    Engine::UI::FrameState frame;
    frame.dt = Step;
    for (int i = 0; i < count; ++i)
        page.Update(frame);
}

// The movie player ends the movie (played out or skipped).
void EndMovie() {
    // Both flags are cleared so that no running or waiting request is left to hold the page in its
    // state. No movie driver runs in these tests, so this is what ends a movie.
    Engine::Movies::Request().active = false;
    Engine::Movies::Request().pending = false;
}

// The page moves on one state at a time inside Update: waiting, logo, credits, fading, done. The
// counts passed to UpdateCredits pin the update at which each change happens.
TEST(CreditsTest, TheMoviesFollowHalfASecondOfUpdatesThenTheBackdropFadesAndThePageGoesBack) {
    MovieStateScope movies(1);
    GamePageScope scope(1);
    Credits page;
    UpdateCredits(page, 4);
    EXPECT_EQ(page.CurrentState(), State::Waiting) << "0.5 s reached, not passed";
    EXPECT_FALSE(Engine::Movies::IsActive());
    // The fifth step brings the total to 0.625 s, past the half second, and the logo is requested
    // in that same update.
    UpdateCredits(page, 1);
    ASSERT_EQ(page.CurrentState(), State::LogoRequested);
    EXPECT_EQ(std::string_view(Engine::Movies::Request().name), "LOGOCRED.BIK");
    EXPECT_TRUE(Engine::Movies::Request().skippable);
    EXPECT_FALSE(Engine::Movies::Request().loop);

    UpdateCredits(page, 3);
    EXPECT_EQ(page.CurrentState(), State::LogoRequested) << "waits while the movie plays";
    EndMovie(); // skipped
    UpdateCredits(page, 1);
    ASSERT_EQ(page.CurrentState(), State::CreditsRequested);
    EXPECT_EQ(std::string_view(Engine::Movies::Request().name), "CREDITS.BIK");

    EndMovie();
    // The update that notices the end of the credits movie changes the state alone and leaves the
    // opacity at 1.
    UpdateCredits(page, 1);
    EXPECT_EQ(page.CurrentState(), State::Fading);
    EXPECT_EQ(page.Backdrop().opacity, 1.0f);
    // A step takes 0.125 / 0.5 = 0.25 off the opacity, so two steps bring it from 1 to 0.5.
    UpdateCredits(page, 1);
    EXPECT_FLOAT_EQ(page.Backdrop().opacity, 0.75f);
    UpdateCredits(page, 1);
    EXPECT_FLOAT_EQ(page.Backdrop().opacity, 0.5f);
    EXPECT_TRUE(GamePageScope::TakeCommands().empty());
    // The third fading step already finishes the page. The check before it shows that no command
    // went out earlier.
    UpdateCredits(page, 1);
    EXPECT_EQ(page.CurrentState(), State::Done);
    EXPECT_EQ(GamePageScope::TakeCommands(), (std::vector<std::string>{"0:0"})) << "GoBack";
    // The command was taken from the list above, so an empty list after more updates proves that
    // going back is asked for once and not repeated.
    UpdateCredits(page, 3);
    EXPECT_TRUE(GamePageScope::TakeCommands().empty());
}

TEST(CreditsTest, KeysClicksAndButtonsDoNothing) {
    GamePageScope scope(2);
    Credits page;
    Engine::Platform::Event click;
    click.kind = Engine::Platform::EventKind::MouseButtonDown;
    click.mouseButton = 1;
    // Covers keyboard, mouse and pad. HandleEvent has to return true for all five, which marks
    // them as consumed, while the command list checked below stays empty.
    for (const Engine::Platform::Event& event : {KeyPress(41), KeyPress(40), click, PadButtonPress(1), PadButtonPress(0)}) {
        EXPECT_TRUE(page.HandleEvent(event, {}));
    }
    Engine::UI::Point pointer{0.5f, 0.5f};
    // Navigate may move the pointer it is given, so the unchanged point shows that the arrow key
    // was consumed before any focus movement.
    EXPECT_TRUE(page.Navigate(KeyPress(81), pointer)) << "arrows reach the swallowing handler first";
    EXPECT_EQ(pointer, (Engine::UI::Point{0.5f, 0.5f}));
    EXPECT_TRUE(GamePageScope::TakeCommands().empty());
    EXPECT_FALSE(page.ShowsPointer());
}

TEST(CreditsTest, TheBackdropIsOneBlackQuadOverTheCanvasAtTheFadedAlpha) {
    GamePageScope scope(1);
    Engine::Render::UIFrame frame;
    frame.width = 800;
    frame.height = 480;
    Engine::UI::CreditsBackdrop backdrop;
    backdrop.opacity = 0.5f;
    // The backdrop's own opacity of 0.5 is multiplied by the draw alpha of 0.5, which gives the
    // 0.25 in the expected colour.
    backdrop.Draw({&frame, nullptr, {0.1f, 0.0f, 0.8f, 1.0f}, 0.5f});
    // One quad is two triangles of three vertices.
    ASSERT_EQ(frame.vertices.size(), 6u);
    // The two start at the opposite ends of the range, so the first vertex replaces them. The
    // expected edges are the viewport's left 0.1 and its right 0.1 + 0.8.
    float minX = 1.0f, maxX = 0.0f;
    for (const Engine::Render::UIFrame::Vertex& v : frame.vertices) {
        EXPECT_EQ(v.colour, 0x40000000u) << "(int)(0.25 x 255 + 0.5) = 64";
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_FLOAT_EQ(minX, 0.1f);
    EXPECT_FLOAT_EQ(maxX, 0.9f);
}

} // namespace
