// The map screen natives through the real dispatch with the program's open and close hooks: the half
// second between toggles, the markers, the menu's request over the in-game menu and the rewind recording.
#include "ai/natives/frontend/FrontendNativeRows.h"
#include "core/Clock.h"
#include "core/NavMap.h"
#include "core/RuntimeHooks.h"
#include "menus/Menus.h"
#include "support/NativeHarness.h"
#include "support/RewindFixtures.h"
#include "ui/ScreenText.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace Core = Engine::Core;
namespace T = Engine::Text;

// Opens, marks and closes the map screen by calling its natives in game 1 while the test sets the
// game time by hand. SetUp installs the real open and close functions as hooks, starts from a
// fresh screen and menu state, and sets the rewind recorder to state 1 so that a pause shows as 0.
// Hooks, screen record and menu controller are global, so they are saved first and restored last.
class MapScreenNativesTest : public testing::Test {
protected:
    void SetUp() override {
        savedHooks_ = Core::Hooks();
        savedScreen_ = Core::MapScreenRecord();
        savedMenus_ = std::move(Engine::Menu::Controller());
        // The move above leaves the controller in an unspecified state, so it is given a fresh
        // one.
        Engine::Menu::Controller() = Engine::Menu::ControllerState{};
        Core::Hooks().mapScreenOpened = Engine::AI::Natives::MapScreenOpened;
        Core::Hooks().mapScreenClosed = Engine::AI::Natives::MapScreenClosed;
        Core::MapScreenRecord() = Core::MapScreen{};
        recorder.Clock().state = 1;
        At(10.0f);
    }
    void TearDown() override {
        // Opening adds a caption group and a test may show a text, so both are cleared for later
        // tests.
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
        Engine::Menu::Controller() = std::move(savedMenus_);
        Core::MapScreenRecord() = savedScreen_;
        Core::Hooks() = savedHooks_;
    }
    static void At(float seconds) { Core::Clock::Data().gameSeconds = seconds; }
    void Call(std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(1, id, args);
        EXPECT_TRUE(call.pushes.empty()) << id;
    }
    std::int32_t IsOpen() {
        const NativeCall call = natives.Call(1, 19002, {});
        // -1 means no answer, which cannot be mistaken for closed (0) or open (1).
        return call.pushes.empty() ? -1 : call.pushes.back().Int();
    }
    static const Core::MapScreen& Screen() { return Core::MapScreenRecord(); }

    RecorderScope recorder;
    NativeHarness natives;

private:
    Core::RuntimeHooks savedHooks_;
    Core::MapScreen savedScreen_;
    Engine::Menu::ControllerState savedMenus_;
};

TEST_F(MapScreenNativesTest, OpensAndClosesAtMostOncePerHalfSecondOfGameTime) {
    Call(19000);
    EXPECT_EQ(IsOpen(), 1);
    EXPECT_TRUE(Screen().mapMode);
    EXPECT_FALSE(Screen().moviePermit);
    EXPECT_EQ(recorder.Clock().state, 0) << "the rewind recording paused (nothing recorded)";
    // The caption fades in over half a second: alpha goes from 0 to 1 while the colour stays
    // white.
    const T::ScreenTextGroup& caption = T::ScreenTextGroups()[T::MapCaptionGroup];
    EXPECT_EQ(caption.duration, 0.5f);
    EXPECT_EQ(caption.alphaFrom, 0.0f);
    EXPECT_EQ(caption.alphaTo, 1.0f);
    EXPECT_EQ(caption.colourFrom, 0xFFFFFFFFu);
    EXPECT_EQ(caption.colourTo, 0xFFFFFFFFu);

    At(10.2f);
    Call(19000);
    Call(19001);
    EXPECT_EQ(IsOpen(), 1) << "closing within 0.5 s does nothing";
    // Exactly 0.5 s after the open is enough. The calls refused at 10.2 did not restart the wait,
    // or only 0.3 s would have passed.
    At(10.5f);
    T::ScreenText::Show("Docks", 0.5f, 0.5f, 0xFFFFFFFFu, 1.0f, 1.0f, 1.0f);
    Call(19001);
    EXPECT_EQ(IsOpen(), 0);
    EXPECT_FALSE(Screen().mapMode);
    EXPECT_TRUE(Screen().moviePermit);
    EXPECT_FALSE(T::ScreenText::Slots()[0].used) << "the screen texts cleared";
    EXPECT_EQ(recorder.Clock().state, 0);
    At(10.7f);
    Call(19000);
    EXPECT_EQ(IsOpen(), 0) << "0.2 s after the close";
}

TEST_F(MapScreenNativesTest, MarkersTakeTheMapMovieOfTheirIndexWhileOpen) {
    // A marker given while the map is closed is dropped, not kept for the next opening.
    Call(19004, {Int(4), Int(1)});
    EXPECT_EQ(Screen().markers[0].movie, -1) << "closed";
    Call(19000);
    Call(19004, {Int(4), Int(1)});
    // The movie does not follow from the index by one fixed offset: 4 gives 11, but 13 gives 18
    // below.
    EXPECT_EQ(Screen().markers[0].movie, 11);
    EXPECT_TRUE(Screen().markers[0].highlight);
    // 0 and 14 lie outside the accepted indices and use up no place, so marker 1 stays empty.
    Call(19004, {Int(0), Int(0)});
    Call(19004, {Int(14), Int(0)});
    EXPECT_EQ(Screen().markers[1].movie, -1);
    // Nine more markers fill places 1 to 9, the last of them index 13. With the one before, the
    // ten places are taken.
    for (const std::int32_t index : {1, 2, 3, 5, 6, 7, 8, 9, 13})
        Call(19004, {Int(index), Int(2)});
    EXPECT_EQ(Screen().markers[9].movie, 18);
    EXPECT_FALSE(Screen().markers[9].highlight) << "only highlight 1 highlights";
    Call(19004, {Int(10), Int(0)});
    for (const Core::MapMarker& marker : Screen().markers)
        EXPECT_NE(marker.movie, 15) << "an eleventh marker is dropped";
}

TEST_F(MapScreenNativesTest, OverTheInGameMenuOnlyTheMenusRequestOpensAndTheRewindKeepsRecording) {
    Engine::Menu::Controller().inGameMenuOpen = true;
    Call(19000);
    EXPECT_EQ(IsOpen(), 0);
    // Half a second later, so the request is what lets this call through and not the passing of
    // the wait.
    At(10.5f);
    Core::MapScreenRecord().openRequested = true;
    Call(19000);
    EXPECT_EQ(IsOpen(), 1);
    EXPECT_FALSE(Screen().openRequested) << "taken";
    EXPECT_TRUE(Screen().openedFromMenu);
    EXPECT_EQ(recorder.Clock().state, 1) << "not paused";
    At(11.0f);
    Call(19001);
    EXPECT_EQ(IsOpen(), 0);
    // The recording was not paused on opening, and closing leaves it running too.
    EXPECT_EQ(recorder.Clock().state, 1);
}

} // namespace
