/*
 * Tests campaign switching, the frame loop's step schedule and the ring of deferred releases. A
 * switch is first recorded as pending and raises the reload flag; ReloadWorld then mounts the
 * campaign, or keeps the old one, and the log tells which. The frame tests move a manual clock and
 * call Frame, reading the outcome from the clock's step count and the application flags. These
 * records are global, so the fixtures reset them before each test.
 */
#include "app/MainLoop.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DeferredReleaseRing.h"
#include "core/Log.h"
#include "app/Frame.h"
#include "app/SpineTestSupport.h"
#include "movies/Movies.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WorldSessionScope.h"
#include "world/containers/WorldSession.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace Engine::Core;
using Karnwick::Testing::ManualTicks;

class CampaignSwitchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetShell();
        CampaignSwitch() = PendingCampaignSwitch{};
        vur::Archive::CurrentCampaign() = 0;
        session.emplace();
        // Cleared after the session has started, so that a raised flag in a test can only come
        // from the request under test.
        App().worldReloadRequested = false;
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        // The session ends while the log is still open and the temporary folder, a member
        // destroyed later, still exists.
        session.reset();
        Engine::Log::Close();
        vur::Archive::CurrentCampaign() = 0;
    }

    Karnwick::Testing::ShellState shell;
    Karnwick::Testing::TempFolder folder;
    // Started after the shell's reset, which forgets the session.
    std::optional<Karnwick::Testing::WorldSessionScope> session;
};

TEST_F(CampaignSwitchTest, ASwitchToTheCurrentCampaignIsDropped) {
    App().gameIndex = 1;
    // Campaign 0 is already current from SetUp, so the request leaves no pending record, no reload
    // and no log line.
    RequestCampaignSwitch(0, L"Profiles/a/Profile.DAT");
    EXPECT_FALSE(CampaignSwitch().pending);
    EXPECT_FALSE(App().worldReloadRequested);
    Engine::Log::Close();
    EXPECT_EQ(Karnwick::Testing::ReadLog(), "");
}

TEST_F(CampaignSwitchTest, ACampaignOfAnotherGameIsRefused) {
    App().gameIndex = 1;
    // With game index 1, campaign 2 is turned away at the request itself, whereas the next test
    // has campaign 0 accepted under the same index.
    RequestCampaignSwitch(2, L"VURDuskvaneProfiles/a/Profile.DAT");
    EXPECT_FALSE(CampaignSwitch().pending);
    EXPECT_FALSE(App().worldReloadRequested);
}

TEST_F(CampaignSwitchTest, TheLaterRequestReplacesTheEarlierAndTheReloadPerformsIt) {
    App().gameIndex = 1;
    // Starting from campaign 1 makes the requests for 0 a real change; otherwise they would be
    // dropped as in the first test.
    vur::Archive::CurrentCampaign() = 1;
    RequestCampaignSwitch(0, L"first");
    RequestCampaignSwitch(0, L"second");
    ASSERT_TRUE(CampaignSwitch().pending);
    EXPECT_EQ(CampaignSwitch().profilePath, L"second");
    EXPECT_TRUE(App().worldReloadRequested);

    ReloadWorld();
    EXPECT_FALSE(CampaignSwitch().pending);
    EXPECT_EQ(vur::Archive::CurrentCampaign(), 0u);
    EXPECT_TRUE(Engine::Movies::Request().suppressIntroMovies);
    EXPECT_FALSE(App().worldReloadRequested) << "the world load completes the request";
    EXPECT_TRUE(App().clockResync);
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("[info] campaign: switching to Vorthane\n"), std::string::npos) << log;
}

TEST_F(CampaignSwitchTest, AnOverlayThatFailsKeepsTheOldCampaign) {
    App().gameIndex = 2;
    // The record is filled in directly, without RequestCampaignSwitch, so that ReloadWorld itself
    // meets the overlay that cannot be mounted.
    CampaignSwitch() = PendingCampaignSwitch{2, L"p", true};
    ReloadWorld();
    EXPECT_EQ(vur::Archive::CurrentCampaign(), 0u);
    Engine::Log::Close();
    EXPECT_NE(Karnwick::Testing::ReadLog().find(
                  "[error] campaign: unable to mount Duskvane; staying in The Caldreth\n"),
              std::string::npos);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
        Karnwick::Testing::ResetShell();
        App().mainLoopRunning = true;
    }
    void TearDown() override {
        SetAppActivity(true);
        SDL_Quit();
    }

    Karnwick::Testing::ShellState shell;
    // As a member it is set before SetUp calls SDL_Init, which reads the variable to choose a
    // video driver that needs no display.
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    ManualTicks ticks;
};

TEST_F(FrameTest, AnUnfocusedFrameStopsTheClockAndFocusReturnsWithoutCatchUp) {
    Frame(); // resyncs at now
    // 16,667 microseconds is just over 1/60 s, so exactly one step falls due.
    ticks.AdvanceMicros(16'667);
    Frame();
    EXPECT_EQ(Clock::Data().totalSteps, 1u);

    SetAppActive(false);
    ticks.AdvanceMicros(500'000);
    Frame();
    EXPECT_EQ(Clock::Data().stepMode, StepStopped);
    EXPECT_EQ(Clock::Data().totalSteps, 1u);

    SetAppActive(true);
    // Without the resync, this half second would be worth about 30 steps and the count would jump.
    ticks.AdvanceMicros(500'000);
    Frame();
    EXPECT_EQ(Clock::Data().totalSteps, 1u) << "the resync leaves nothing to catch up";
    ticks.AdvanceMicros(16'667);
    Frame();
    EXPECT_EQ(Clock::Data().totalSteps, 2u);
}

TEST_F(FrameTest, AWorldResetIsPerformedBeforeTheStepsAndHidesTheWorld) {
    Frame();
    ticks.AdvanceMicros(16'667);
    Frame();
    ASSERT_TRUE(App().worldDrawn);
    App().worldResetRequested = true;
    // One step's time has passed, yet the count stays at 1: the reset comes first and discards
    // that time. The next frame only restarts the schedule, so the world stays hidden until the
    // frame after it.
    ticks.AdvanceMicros(16'667);
    Frame();
    EXPECT_FALSE(App().worldResetRequested);
    EXPECT_FALSE(App().worldDrawn);
    EXPECT_EQ(Clock::Data().totalSteps, 1u) << "the reset resyncs the clock";
    ticks.AdvanceMicros(16'667);
    Frame(); // restarts the schedule at now
    EXPECT_FALSE(App().worldDrawn);
    ticks.AdvanceMicros(16'667);
    Frame();
    EXPECT_TRUE(App().worldDrawn) << "drawn again once a step has run";
}

TEST_F(FrameTest, AFrameTakesAtMostFourSteps) {
    Frame();
    // 200 ms holds about 12 steps of 1/60 s, but one frame runs no more than 4.
    ticks.AdvanceMicros(200'000);
    Frame();
    EXPECT_EQ(Clock::Data().totalSteps, 4u);
}

TEST(DeferredReleaseRing, ReleasesNothingFromTheFutureAndEmptiesToZero) {
    DeferredReleaseRing ring;
    // Null entries let the test follow the indices alone. Draining at frame 2 takes the entries
    // tagged 1 and 2 and leaves the one tagged 5; at frame 5 the ring is empty and both indices
    // return to 0.
    ASSERT_TRUE(ring.Push(nullptr, 1));
    ASSERT_TRUE(ring.Push(nullptr, 2));
    ASSERT_TRUE(ring.Push(nullptr, 5));
    ring.frameCounter = 2;
    ring.Drain();
    EXPECT_EQ(ring.tail, 2u);
    EXPECT_EQ(ring.head, 3u);
    ring.frameCounter = 5;
    ring.Drain();
    EXPECT_EQ(ring.head, 0u);
    EXPECT_EQ(ring.tail, 0u);
}

TEST(DeferredReleaseRing, RefusesToOverfill) {
    DeferredReleaseRing ring;
    // The ring accepts SlotCount - 1 entries; the push that would take the last free slot returns
    // false.
    for (std::uint32_t i = 0; i + 1 < DeferredReleaseRing::SlotCount; ++i)
        ASSERT_TRUE(ring.Push(nullptr, 0));
    EXPECT_FALSE(ring.Push(nullptr, 0));
}

} // namespace
