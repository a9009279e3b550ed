// The map sequence through the frame loop: the marker movies one after another, the texts once over the
// last, the half second before a skip press or an empty list ends it, and a movie that does not open.
#include "app/Frame.h"
#include "app/MapSequence.h"

#include "HeapCount.h"
#include "ai/natives/NativeState.h"
#include "app/SpineTestSupport.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/NavMap.h"
#include "input/DeviceState.h"
#include "menus/Menus.h"
#include "movies/MoviePlayback.h"
#include "movies/MovieRequest.h"
#include "movies/Movies.h"
#include "support/MapSequenceKit.h"
#include "support/MovieAudioDouble.h"
#include "support/MovieStateScope.h"
#include "support/RewindFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/SessionSounds.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"
#include "ui/ScreenText.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace {

using namespace Engine::Core;
namespace T = Engine::Text;
using Karnwick::Testing::MapSequenceKit;

// The same sound is expected when the map opens and when it closes, so the first test looks for it
// twice.
constexpr std::uint32_t CloseSound = 0x190001;
// SDL's scancode for Tab, used as an index into the keyboard's set of pressed keys.
constexpr int TabScancode = 43;

// Adds the flags as 0 or 1. The slots are global, so the result covers every text on screen,
// whichever code put it up.
std::size_t UsedSlotCount() {
    std::size_t used = 0;
    for (const T::ScreenTextSlot& slot : T::ScreenText::Slots())
        used += slot.used;
    return used;
}

// The search resumes one character after the last match began, so overlapping matches count too:
// "aa" occurs twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the real frame loop against SDL's dummy video driver, a manual clock and a doubled movie
// sound. The member order matters: the driver variable is set before SetUp starts SDL, and the
// device state is copied at construction so that TearDown can undo any key a test pressed.
class MapSequenceFrame : public testing::Test {
protected:
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        ASSERT_TRUE(Engine::Log::Open());
        // Texts and groups are global; leftovers from another test would spoil the slot counts and
        // the group indices used below.
        T::ScreenText::Clear();
        T::ScreenTextGroup::ResetGroups();
    }
    void TearDown() override {
        Engine::Input::GlobalDeviceState() = device;
        Engine::Log::Close();
        SDL_Quit();
    }
    // One frame of 1/60 s; game time moves with it.
    void RunFrame() {
        // Integer division gives 16,666 microseconds, a shade under 1/60 s, so frame counts
        // converted to seconds are approximate.
        ticks.AdvanceMicros(1000000 / 60);
        Frame();
    }
    static float GameSeconds() { return Clock::Data().gameSeconds; }
    // Frames until the condition holds (at most limit); true when it does.
    template <class Condition> bool RunUntil(Condition condition, int limit = 120) {
        // The condition is tested before each frame, so one that already holds costs no frame, and
        // once more after the last. The default of 120 frames is about two seconds of game time.
        for (int frame = 0; frame < limit && !condition(); ++frame)
            RunFrame();
        return condition();
    }
    void PressTab() {
        // The key is down for one frame and up for the next, so a later call is seen as a new
        // press rather than a held key.
        Engine::Input::GlobalDeviceState().physical.keyboard.set(TabScancode);
        RunFrame();
        Engine::Input::GlobalDeviceState().physical.keyboard.reset(TabScancode);
        RunFrame();
    }
    std::string Log() {
        // The log is closed before it is read and then opened again, so the test can go on logging
        // afterwards.
        Engine::Log::Close();
        const std::string log = Karnwick::Testing::ReadLog();
        Engine::Log::Open();
        return log;
    }
    // The map screen opens and closes at most once per half second of game time.
    static bool ToggleAllowed() { return GameSeconds() - MapScreenRecord().lastToggle >= 0.5f; }
    // The working folder's "Video" (the kit's folder while it lives).
    static Karnwick::Testing::VideoTree Videos() {
        // The current folder is looked up on each call, so a test must create its kit before it
        // writes movies here.
        return Karnwick::Testing::VideoTree(std::filesystem::current_path() / "Video");
    }
    static bool HoldsLastFrame() {
        const Engine::Movies::MoviePlayback& playback = Engine::Movies::Playback();
        // The shown frame has reached the frame count while the movie is still open: with 6 frames
        // it is held at 6. The cast avoids comparing signed with unsigned.
        return playback.open && playback.shownFrame == static_cast<std::int32_t>(playback.frameCount);
    }

    Karnwick::Testing::ShellState shell;
    Karnwick::Testing::ManualTicks ticks;
        Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::MovieStateScope movies{1};
    Karnwick::Testing::MovieAudioDouble audio;
    Engine::Input::DeviceState device = Engine::Input::GlobalDeviceState();
};

TEST_F(MapSequenceFrame, AnEmptyListEndsHalfASecondOfGameTimeAfterTheStartWithTheClosingSound) {
    Karnwick::Testing::SessionSounds sounds(1, {CloseSound});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    MapSequenceKit kit("020_Start");
    // Opening obeys the half-second toggle limit, so game time has to run first or the map might
    // not open.
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Open({});
    ASSERT_TRUE(NavMap::IsRunning());
    // Opening stamps lastToggle, which makes it the start time for the measurements below.
    const float start = MapScreenRecord().lastToggle;
    EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{CloseSound}) << "the opening sound";
    int frames = 0;
    while (NavMap::IsRunning() && frames < 120) {
        // Taken before the frame, since a map still running afterwards must have begun that frame
        // under 0.5 s. The cap of 120 frames keeps a sequence that never ends from hanging the
        // test.
        const float before = GameSeconds();
        RunFrame();
        ++frames;
        if (NavMap::IsRunning())
            EXPECT_LT(before - start, 0.5f) << "an update at or after 0.5 s ends it";
    }
    EXPECT_FALSE(NavMap::IsRunning());
    EXPECT_GE(GameSeconds() - start, 0.5f);
    // The extra 0.05 s leaves room for about three frames between the threshold and the update
    // that notices it.
    EXPECT_LT(GameSeconds() - start, 0.55f);
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{CloseSound, CloseSound}));
    EXPECT_FALSE(Engine::Movies::Request().active) << "nothing was requested";
}

TEST_F(MapSequenceFrame, TwoEntriesPlayInTurnAndTheTextsGoUpOnceOverTheLast) {
    MapSequenceKit kit("020_Start");
    Videos().Mp4("NavMap01.mp4", 6).Mp4("NavMap02.mp4", 6);
    Engine::AI::Natives::TransitionValue = 12;
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Open({1, 2});
    RunFrame();
    // The current name keeps the .bik ending although the source on disk is an .mp4.
    EXPECT_EQ(Engine::Movies::CurrentName(), "NavMap01.bik");
    EXPECT_TRUE(Engine::Movies::Request().holdLastFrame);
    EXPECT_TRUE(Engine::Movies::Request().keepGameSounds);
    // The first movie has to be held on its last frame before the sequence moves on, which the
    // next single frame then does.
    ASSERT_TRUE(RunUntil(HoldsLastFrame)) << Log();
    EXPECT_EQ(UsedSlotCount(), 0u) << "no texts over the first map";
    RunFrame();
    EXPECT_EQ(Engine::Movies::CurrentName(), "NavMap02.bik");
    EXPECT_EQ(MapScreenRecord().position, 1);
    ASSERT_TRUE(RunUntil([] { return UsedSlotCount() > 0; }));
    // The total is 4 for title and caption, 1 marker, 2 * 5 = 10 cross glyphs and 2 map texts, 17
    // in all.
    EXPECT_TRUE(HoldsLastFrame());
    // Title and caption (2 + 2), the marker, two crosses of five glyphs and the map text (2).
    EXPECT_EQ(UsedSlotCount(), 17u);
    std::size_t crossGlyphs = 0, mapTexts = 0;
    for (const T::ScreenTextSlot& slot : T::ScreenText::Slots()) {
        crossGlyphs += slot.used && slot.text == "\xD7";
        mapTexts += slot.used && slot.text == MapSequenceKit::Text(26);
    }
    EXPECT_EQ(crossGlyphs, 10u);
    EXPECT_EQ(mapTexts, 2u);
    // The crosses pulse between alpha 0.4 and 1 in half-second passes, while the second group
    // starts from fully transparent.
    const T::ScreenTextGroup& crosses = T::ScreenTextGroups()[0];
    EXPECT_EQ(crosses.alphaFrom, 0.4f);
    EXPECT_EQ(crosses.alphaTo, 1.0f);
    EXPECT_EQ(crosses.duration, 0.5f);
    EXPECT_EQ(crosses.repeat, 1u);
    EXPECT_EQ(T::ScreenTextGroups()[1].alphaFrom, 0.0f);
    // Half a second more in the held state; putting the texts up again would raise the count above
    // 17.
    for (int frame = 0; frame < 30; ++frame)
        RunFrame();
    EXPECT_EQ(UsedSlotCount(), 17u) << "put up once";
    EXPECT_TRUE(NavMap::IsRunning()) << "the last map waits for the player";
    const std::string log = Log();
    EXPECT_EQ(CountOf(log, "movie: opened '"), 2u) << log;

    // Held with its texts up, the map's update allocates nothing from frame to frame.
    if (const std::optional<std::uint64_t> before = Karnwick::Testing::HeapAllocations()) {
        // Update is called directly instead of Frame, so allocations elsewhere in the loop do not
        // count. The check is skipped when the heap counter gives no value.
        for (int frame = 0; frame < 30; ++frame) {
            ticks.AdvanceMicros(1000000 / 60);
            NavMap::Update();
        }
        EXPECT_EQ(*Karnwick::Testing::HeapAllocations(), *before);
        EXPECT_TRUE(NavMap::IsRunning());
    }
}

TEST_F(MapSequenceFrame, ASkipPressWithinHalfASecondIsIgnoredAndLaterEndsTheSequence) {
    MapSequenceKit kit("020_Start");
    Videos().Mp4("NavMap01.mp4", 3);
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    Engine::Menu::Controller().reopenAfterMap = true;
    kit.Open({1});
    // The press takes two frames, about 0.03 s after opening, far inside the half second in which
    // a skip is ignored.
    PressTab();
    EXPECT_TRUE(NavMap::IsRunning()) << "within 0.5 s";
    EXPECT_TRUE(Engine::Menu::Controller().reopenAfterMap) << "not while the map runs";
    ASSERT_TRUE(RunUntil([] { return UsedSlotCount() > 0; }));
    // A movie of this length can show its texts before half a second has passed, so the limit is
    // awaited separately; otherwise the second press could be ignored as well.
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    EXPECT_TRUE(NavMap::IsRunning());
    PressTab();
    EXPECT_FALSE(NavMap::IsRunning());
    EXPECT_EQ(UsedSlotCount(), 0u) << "the texts cleared";
    EXPECT_FALSE(Engine::Movies::Request().keepGameSounds);
    EXPECT_FALSE(Engine::Movies::Request().active);
    EXPECT_FALSE(MapScreenRecord().mapMode);
    EXPECT_FALSE(Engine::Menu::Controller().reopenAfterMap) << "the in-game menu's reopen taken";
}

TEST_F(MapSequenceFrame, AMovieThatDoesNotOpenIsNotAskedForAgain) {
    MapSequenceKit kit("020_Start");
    // The first entry's movie is left out on purpose: the sequence must pass over it and still
    // reach the second.
    Videos().Mp4("NavMap02.mp4", 3);
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Open({1, 2});
    ASSERT_TRUE(RunUntil([] { return UsedSlotCount() > 0; }));
    EXPECT_EQ(Engine::Movies::CurrentName(), "NavMap02.bik");
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    std::string log = Log();
    EXPECT_EQ(CountOf(log, "movie: no source"), 1u) << log;

    // The last one missing: the sequence waits for the player without asking again.
    T::ScreenText::Clear();
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Stop();
    ASSERT_FALSE(NavMap::IsRunning());
    // Waits until the limit has passed again in case stopping moved lastToggle; otherwise the next
    // opening could be refused.
    while (GameSeconds() - MapScreenRecord().lastToggle < 0.5f)
        ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Open({1});
    // A request repeated on each of these 20 frames would leave many "no source" lines instead of
    // one.
    for (int frame = 0; frame < 20; ++frame)
        RunFrame();
    EXPECT_TRUE(NavMap::IsRunning());
    log = Log();
    EXPECT_EQ(CountOf(log, "movie: no source"), 1u) << log;
}

TEST_F(MapSequenceFrame, TenEntriesWithoutAnEndReadNothingPastTheTenth) {
    MapSequenceKit kit("020_Start");
    Videos().Mp4("NavMap01.mp4", 2);
    ASSERT_TRUE(RunUntil(ToggleAllowed));
    kit.Open({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1});
    // Confirms that all ten markers name a movie, so no end entry stops the walk and only the
    // array's size can.
    for (const MapMarker& marker : MapScreenRecord().markers)
        ASSERT_EQ(marker.movie, 1);
    // Ten movies play one after another, so the limit is raised from 120 to 200 frames. The texts
    // mark the tenth, at position 9, and the frames after it must not move the position on.
    ASSERT_TRUE(RunUntil([] { return UsedSlotCount() > 0; }, 200));
    EXPECT_EQ(MapScreenRecord().position, 9);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame();
    EXPECT_EQ(MapScreenRecord().position, 9);
    EXPECT_TRUE(HoldsLastFrame());
}

TEST(MapSequenceEnd, EndsOnlyHalfASecondAfterTheStartAndResumesTheRewindUnlessOpenedFromTheMenu) {
    for (const bool fromMenu : {false, true}) {
        Karnwick::Testing::RecorderScope recorder;
        MapSequenceKit kit("020_Start");
        recorder.Clock().state = 1;
        // Game time is set by hand, without any frames, so the start lies at exactly 10.0 s.
        Clock::Data().gameSeconds = 10.0f;
        MapScreenRecord().openRequested = fromMenu;
        kit.Open({1});
        ASSERT_TRUE(NavMap::IsRunning());
        EXPECT_EQ(recorder.Clock().state, fromMenu ? 1 : 0);
        // Puts a text in the first slot, so that the clearing done by a successful end can be
        // seen.
        T::ScreenText::ShowAt("x", 0, 0, 0, 1.0f, 1.0f, 18.0f, false);
        // 10.4 - 10.0 = 0.4 s is too soon, so End returns with the map still running. At 10.5 the
        // difference is exactly 0.5, which is enough.
        Clock::Data().gameSeconds = 10.4f;
        NavMap::End();
        EXPECT_TRUE(NavMap::IsRunning()) << fromMenu;
        Clock::Data().gameSeconds = 10.5f;
        NavMap::End();
        EXPECT_FALSE(NavMap::IsRunning());
        EXPECT_EQ(recorder.Clock().state, fromMenu ? 1 : 0) << "running again, or never paused";
        EXPECT_FALSE(T::ScreenText::Slots()[0].used);
        EXPECT_FALSE(Engine::Movies::Request().keepGameSounds);
        EXPECT_TRUE(MapScreenRecord().moviePermit);
    }
}

} // namespace
