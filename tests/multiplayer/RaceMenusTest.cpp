// The race with the menus: the display drawn first by the menus' draw under its conditions, the result page
// opened once when the race is over, and the camera hint shown once and never over an open menu.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "menus/MenuDraw.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/RaceTracker.h"
#include "multiplayer/net/NetworkClock.h"
#include "profiles/RaceRecords.h"
#include "support/MenuImageDouble.h"

#include <algorithm>

namespace {

namespace mp = Engine::Multiplayer;
namespace Menu = Engine::Menu;

// Counts the display draws: CountHud is installed as the hud hook, so a test can see whether
// Menu::Draw reached the hook without depending on what the real display draws.
int hudCalls = 0;
void CountHud(const Engine::UI::DrawContext&) {
    ++hudCalls;
}

// Fixture that makes the multiplayer maps present and stops the network clock at 5000 ms. It
// changes process-wide values, so SetUp saves the maps flag and the game index, and TearDown puts
// them back for the tests that follow.
class RaceMenusTest : public Karnwick::Testing::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        mapsPresent = Engine::Profiles::MultiplayerMapsPresent;
        Engine::Profiles::MultiplayerMapsPresent = true;
        savedGame = Engine::Core::App().gameIndex;
        mp::SetNowMsForTesting(5000);
        hudCalls = 0;
    }
    void TearDown() override {
        // The race state is reset while the clock is still pinned, and the menus' own TearDown
        // runs last, as its SetUp ran first.
        mp::ResetRaceState();
        mp::SetNowMsForTesting(std::nullopt);
        Engine::Core::App().gameIndex = savedGame;
        Engine::Core::App().loadingActive = false;
        Engine::Profiles::MultiplayerMapsPresent = mapsPresent;
        MenuTest::TearDown();
    }
    // A solo sprint, loaded and racing.
    static void Racing() {
        // A failed ASSERT returns from this helper only, so the calling test goes on from the line
        // after the call.
        ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
        mp::RaceLevelStartedHook();
        mp::SendRaceCommands();
        ASSERT_EQ(mp::CurrentRaceTracker().Snapshot().phase, mp::RacePhase::Racing);
    }
    // Plays the two sections of the sprint to their end. The next section opens only after 90 in
    // the current one, hence 0/90, 1/0, 1/90. The route maps a position to an index in the section
    // table, and the commands are sent after each event so that the steps are not merged. The last
    // 90 is enough for the tracker to be over.
    static void Finish() {
        mp::RaceTracker& tracker = mp::CurrentRaceTracker();
        for (const auto& [position, progress] : {std::pair{0u, 90u}, {1u, 0u}, {1u, 90u}}) {
            tracker.HandleRaceEvent(mp::SectionTable()[tracker.Route()[position]].currentWorldKey,
                                    mp::ProgressCode | progress);
            mp::SendRaceCommands();
        }
        ASSERT_TRUE(tracker.IsOver());
    }
    // Sets the counter back first, so the result is the number of display calls of this one draw.
    static int DrawCounting() {
        hudCalls = 0;
        Engine::Render::UIFrame frame;
        frame.width = 640;
        frame.height = 480;
        Menu::Draw(frame);
        return hudCalls;
    }

    bool mapsPresent = false;
    int savedGame = 0;
};

TEST_F(RaceMenusTest, TheDisplayIsDrawnWithNoPageOrTheTutorialOnly) {
    mp::RaceHooks hooks;
    hooks.hud = &CountHud;
    mp::ActiveRaceHooks() = &hooks;
    EXPECT_EQ(DrawCounting(), 1);
    Engine::Core::App().loadingActive = true;
    EXPECT_EQ(DrawCounting(), 0) << "a load runs";
    Engine::Core::App().loadingActive = false;
    Menu::ScriptRequests().pending = true;
    EXPECT_EQ(DrawCounting(), 0) << "a script request waits";
    Menu::ScriptRequests().pending = false;
    ASSERT_TRUE(Show(21));
    EXPECT_EQ(DrawCounting(), 0) << "a page is open";
    Menu::CloseMenus();
    // The tutorial is only requested here; the ticks let it become the open page before the draw.
    ASSERT_TRUE(Menu::OpenTutorial("Hint", {2.0, true}));
    Ticks(5);
    EXPECT_EQ(DrawCounting(), 1) << "the tutorial page";
    // Takes the pointer to the local hooks away before they go out of scope, and shows that
    // nothing is counted without hooks.
    mp::ActiveRaceHooks() = nullptr;
    EXPECT_EQ(DrawCounting(), 0);
}

TEST_F(RaceMenusTest, TheRealDisplayDrawsTheLocalBar) {
    Engine::Core::App().gameIndex = 0;
    Karnwick::Testing::MenuImageDouble images;
    images.AddMenuImage(2, 4, 4, 0xFFFFFFFFu);
    Racing();
    Engine::Render::UIFrame frame;
    frame.width = 640;
    frame.height = 480;
    Menu::Draw(frame);
    // Two empty segments of 149 x 5 with a gap of 3 centred on 320: a frame and an inner quad each.
    ASSERT_EQ(frame.vertices.size(), 4u * 6u);
    // The segments are 149 + 3 + 149 = 301 wide in all, and half of that left of 320 is 169.5,
    // expected at pixel 170. The right edge is then 471. Vertices hold x as a fraction of the
    // frame width, hence the division by 640.
    const auto [left, right] = std::minmax_element(frame.vertices.begin(), frame.vertices.end(),
                                                   [](const auto& a, const auto& b) { return a.x < b.x; });
    EXPECT_FLOAT_EQ(left->x, 170.0f / 640.0f);
    EXPECT_FLOAT_EQ(right->x, (170.0f + 149.0f + 3.0f + 149.0f) / 640.0f);
    EXPECT_EQ(frame.vertices[0].colour, 0xccf04b4bu);
}

TEST_F(RaceMenusTest, TheResultPageOpensOnceWhenTheRaceIsOver) {
    Racing();
    mp::RaceFrameHook();
    EXPECT_FALSE(Menu::IsActive()) << "the race runs";
    Finish();
    mp::RaceFrameHook();
    EXPECT_TRUE(mp::ResultShown());
    Ticks(5);
    EXPECT_EQ(Menu::Controller().currentId, 16);
    Menu::CloseMenus();
    // Empties the journal of pages, so that an entry found below could only come from the second
    // frame hook.
    pages.Clear();
    mp::RaceFrameHook();
    EXPECT_FALSE(Menu::IsActive()) << "once per race";
    EXPECT_TRUE(pages.Journal().empty());
}

TEST_F(RaceMenusTest, TheCameraHintShowsOnceAndNeverOverAMenu) {
    Racing();
    mp::CameraHintRequested() = true;
    ASSERT_TRUE(Show(21));
    mp::RaceFrameHook();
    // The open menu delays the hint and does not use it up: the next hook after CloseMenus shows
    // it without a new request.
    EXPECT_FALSE(mp::CameraHintShown()) << "a menu is open";
    Menu::CloseMenus();
    mp::RaceFrameHook();
    EXPECT_TRUE(mp::CameraHintShown());
    EXPECT_TRUE(Menu::IsActive());
    // No tick has run since the hook, so the tutorial may still be pending and either id is
    // accepted.
    EXPECT_TRUE(Menu::Controller().pendingId == Menu::TutorialId || Menu::Controller().currentId == Menu::TutorialId);
    Menu::CloseMenus();
    mp::RaceFrameHook();
    EXPECT_FALSE(Menu::IsActive()) << "once per race";
}

} // namespace
