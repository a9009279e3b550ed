/*
 * Drives Clock through chosen frame times and checks which steps it grants and how game, play and
 * active time move. A frame is a BeginFrame followed by TryStep until it refuses; the fixture's
 * Frame does both and returns the count. The times passed in drive the step schedule, while
 * ManualTicks moves the separate wall time behind the step budget and active time. Clock's data is
 * shared between tests, so the fixture calls ResetShell and begins a first frame at 0 before each
 * one.
 */
#include "core/Clock.h"

#include "core/AppState.h"
#include "app/SpineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace Engine::Core;
using Karnwick::Testing::ManualTicks;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetShell();
        ASSERT_TRUE(Clock::BeginFrame(0, 1.0f)); // the reset's resync starts the schedule at 0
    }

    // Begins a frame at now and takes every step that is granted.
    int Frame(std::int64_t now, float scale = 1.0f) {
        Clock::BeginFrame(now, scale);
        int steps = 0;
        while (Clock::TryStep(scale, false))
            ++steps;
        return steps;
    }

    Karnwick::Testing::ShellState shell;
    ManualTicks ticks;
};

TEST_F(ClockTest, StepsFallDueEvery16667Or16666MicrosWithTheRemainderCarried) {
    struct Due {
        std::int64_t time;
        std::int64_t remainder;
    };
    // Three steps span exactly 50,000 µs as 16,667 + 16,667 + 16,666. The remainder runs 40, 20, 0
    // and the pattern then starts again.
    const Due expected[] = {{16667, 40}, {33334, 20}, {50000, 0}, {66667, 40}};
    for (const Due& due : expected) {
        EXPECT_EQ(Frame(due.time - 1), 0) << "not yet due at " << due.time - 1;
        EXPECT_EQ(Frame(due.time), 1) << "due at " << due.time;
        EXPECT_EQ(Clock::Data().stepRemainder, due.remainder);
        EXPECT_EQ(Clock::Data().lastDue, due.time);
    }
    EXPECT_EQ(Clock::Data().totalSteps, 4u);
}

TEST_F(ClockTest, ABacklogOfFiveOrMoreStepsIsCutToFour) {
    // Four granted steps can mean two things, and lastDue tells them apart: without a cut it is
    // 66,667, the fourth due time, and after a cut it is now.
    struct Case {
        std::int64_t lateBy;
        int steps;
        std::int64_t lastDue;
    };
    // 80 ms: four were due, nothing is cut. 83,334 µs: the fifth is just due, so the backlog is cut and
    // the fourth step falls due at now.
    const Case cases[] = {{200'000, 4, 200'000},
                          {83'334, 4, 83'334},
                          {83'333, 4, 66'667},
                          {80'000, 4, 66'667},
                          {50'000, 3, 50'000}};
    for (const Case& c : cases) {
        // Starts the schedule at 0 again, so that lateBy is not measured from the previous case's
        // last step.
        Karnwick::Testing::ResetShell();
        Clock::BeginFrame(0, 1.0f);
        EXPECT_EQ(Frame(c.lateBy), c.steps) << "late by " << c.lateBy;
        EXPECT_EQ(Clock::Data().lastDue, c.lastDue) << "late by " << c.lateBy;
    }
}

TEST_F(ClockTest, TheWallBudgetStopsFurtherStepsButNeverTheFirst) {
    Clock::BeginFrame(50'000, 1.0f); // three steps due
    ASSERT_TRUE(Clock::TryStep(1.0f, false));
    ticks.AdvanceMicros(33'334); // the first step used up the budget
    EXPECT_FALSE(Clock::TryStep(1.0f, false));
    EXPECT_TRUE(Clock::Data().budgetSpent);
    // The next frame catches up with what was carried over.
    EXPECT_EQ(Frame(50'001), 2);
    // Steps up to 50,000 are taken and the next is due at 66,667, so the frame at 70,000 has
    // exactly one to grant.
    ticks.AdvanceMicros(40'000);
    EXPECT_EQ(Frame(70'000), 1) << "a spent budget never holds back a frame's first step";
}

TEST_F(ClockTest, TimeScaleShortensGameStepsButNotTheSchedule) {
    std::vector<std::int64_t> lengths;
    std::int64_t now = 0;
    for (int i = 0; i < 6; ++i) {
        now += 16'667;
        std::int64_t before = Clock::Data().gameMicros;
        EXPECT_EQ(Frame(now, 0.5f), 1);
        lengths.push_back(Clock::Data().gameMicros - before);
    }
    // Half of a sixtieth of a second is 8,333.3 µs, so in whole microseconds a step has one of two
    // lengths.
    for (std::int64_t length : lengths)
        EXPECT_TRUE(length == 8333 || length == 8334) << length;
    // The scaled delta follows the frame, not the step: 16,667 µs x 0.5 = 0.0083335 s.
    EXPECT_FLOAT_EQ(Clock::Data().scaledFrameDelta, 0.0083335f);
}

TEST_F(ClockTest, ANegativeOrInfiniteScaleRefusesSteps) {
    for (float scale :
         {-1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // 20,000 µs is more than one step, so a step is due each time and the refusal comes from
        // the scale.
        Clock::BeginFrame(Clock::Data().now + 20'000, scale);
        EXPECT_EQ(Clock::Data().scaledFrameDelta, 0.0f);
        EXPECT_FALSE(Clock::TryStep(scale, false));
    }
}

TEST_F(ClockTest, ExtraTimeOfALoadIsAddedOnceToTheNextStep) {
    Clock::RequestExtraStepMicros(66'000);
    Clock::RequestExtraStepMicros(20'000); // the larger request stands
    EXPECT_EQ(Frame(16'667), 1);
    // The step's own length and the real step cancel out and leave the larger request; adding the
    // two requests up would have given 86,000.
    EXPECT_EQ(Clock::Data().gameMicros, 66'000) << "one step plus the load less one real step";
    EXPECT_EQ(Clock::Data().extraStepMicros, 0);
    EXPECT_EQ(Frame(33'334), 1);
    EXPECT_EQ(Clock::Data().gameMicros, 66'000 + 16'667);
}

// While the music sync holds a value, a step lasts as long as the music moved since the last one (at least
// 1 ms, its seconds at most 0.1), whatever the wall time.
TEST_F(ClockTest, AStepFollowsTheMusicWhileItsSyncIsSet) {
    // The music moved from 0.25 to 0.75, so the step lasts 500,000 µs while its seconds are capped
    // at 0.1. The step then stores 0.75 as last, which leaves the next one with no movement and
    // the 1,000 µs minimum.
    Clock::Data().musicSync = {0.75f, 0.25f};
    EXPECT_EQ(Frame(16'667), 1);
    EXPECT_EQ(Clock::Data().gameMicros, 500'000);
    EXPECT_EQ(Clock::Data().thisStepSeconds, 0.1f);
    EXPECT_EQ(Clock::Data().musicSync.last, 0.75f);
    EXPECT_EQ(Frame(33'334), 1);
    EXPECT_EQ(Clock::Data().gameMicros, 501'000) << "the music did not move";
    Clock::Data().musicSync = {};
    EXPECT_EQ(Frame(50'000), 1);
    EXPECT_EQ(Clock::Data().gameMicros, 501'000 + 16'666) << "wall time again";
}

TEST_F(ClockTest, UnfreezingTakesBackTheFrozenSpan) {
    Frame(33'334);
    const double before = Clock::GameSeconds();
    Clock::FreezeGameTime();
    Clock::FreezeGameTime(); // nested
    // Steps are still granted and game time still grows during a freeze; the span is taken out
    // when the outermost unfreeze brings the depth to 0.
    EXPECT_EQ(Frame(66'667), 2);
    EXPECT_GT(Clock::Data().gameMicros, 33'333);
    EXPECT_EQ(Clock::UnfreezeGameTime(), 1);
    EXPECT_EQ(Clock::UnfreezeGameTime(), 0);
    EXPECT_DOUBLE_EQ(Clock::GameSeconds(), before);
    // Two steps make 33,333 µs of game time although the second fell due at 33,334: 2/60 s is
    // 33,333.3 µs, rounded down here and up in the schedule.
    EXPECT_DOUBLE_EQ(Clock::UnfrozenGameSeconds(), 33'333 / 1e6);
}

TEST_F(ClockTest, TheFreezeDepthStopsAtZeroExceptInTheFirstGame) {
    // Game 1 goes first because its unfreeze leaves the depth at 0, so game 0 starts from the same
    // depth and goes on to -1.
    App().gameIndex = 1;
    EXPECT_EQ(Clock::UnfreezeGameTime(), 0);
    App().gameIndex = 0;
    EXPECT_EQ(Clock::UnfreezeGameTime(), -1);
}

TEST_F(ClockTest, StepFractionIsOneUnlessRunningAndInSync) {
    Clock::BeginFrame(8'333, 1.0f);
    EXPECT_NEAR(Clock::StepFraction(), 0.5f, 0.001f);
    Clock::SetStepMode(StepFrozen);
    EXPECT_EQ(Clock::StepFraction(), 1.0f);
    Clock::SetStepMode(StepStopped);
    EXPECT_EQ(Clock::StepFraction(), 1.0f);
    Clock::SetStepMode(StepRunning);
    // Until a BeginFrame takes up the resync, the fraction stays at 1 even in running mode.
    Clock::Resync();
    EXPECT_EQ(Clock::StepFraction(), 1.0f);
}

TEST_F(ClockTest, StoppedModePinsTheScheduleToNow) {
    Clock::BeginFrame(100'000, 1.0f);
    EXPECT_TRUE(Clock::SetStepMode(StepStopped));
    EXPECT_FALSE(Clock::TryStep(1.0f, false));
    EXPECT_EQ(Clock::Data().gameFrameDelta, 0.0f);
    EXPECT_TRUE(Clock::SetStepMode(StepRunning));
    // The 100,000 µs that had built up are dropped: the next step is due one full step after the
    // stop, at 116,667.
    EXPECT_EQ(Frame(100'000 + 16'666), 0);
    EXPECT_EQ(Frame(100'000 + 16'667), 1);
}

TEST_F(ClockTest, SixtySecondsOfSimulatedTimeAreExactly3600Steps) {
    // Frames at an uneven pace, none late enough for the backlog cut.
    std::int64_t now = 0;
    int frame = 0;
    while (now < 60'000'000) {
        // Frames last 9,000 to 33,000 µs, well below the 83,334 at which a backlog is cut. The
        // clamp makes the last frame land on 60,000,000, exactly when step 3,600 falls due.
        now = std::min<std::int64_t>(60'000'000, now + 9'000 + (frame++ % 5) * 6'000);
        Frame(now);
    }
    EXPECT_EQ(Clock::Data().totalSteps, 3600u);
    EXPECT_EQ(Clock::Data().gameMicros, 60'000'000);
    EXPECT_EQ(Clock::Data().realSteppedMicros, 60'000'000);
}

TEST_F(ClockTest, UnfocusedTimeIsLeftOutOfActiveTime) {
    const std::uint64_t start = Clock::ActiveNanos();
    ticks.AdvanceMicros(1'000'000);
    ASSERT_TRUE(SetAppActivity(false));
    EXPECT_FALSE(IsAppActive());
    ticks.AdvanceMicros(5'000'000);
    EXPECT_EQ(Clock::ActiveNanos() - start, 1'000'000'000u);
    ASSERT_TRUE(SetAppActivity(true));
    // Setting the state it already has reports false, for no change.
    EXPECT_FALSE(SetAppActivity(true));
    ticks.AdvanceMicros(500'000);
    EXPECT_EQ(Clock::ActiveNanos() - start, 1'500'000'000u);
    EXPECT_NEAR(Clock::SecondsSinceMark(), 1.5, 1e-9);
}

TEST_F(ClockTest, AFocusChangeResyncsSoNoBacklogIsCaughtUp) {
    Frame(16'667);
    SetAppActive(false);
    SetAppActive(true);
    EXPECT_TRUE(App().clockResync);
    // The resync makes 5,000,000 the new start of the schedule, so the nearly five seconds since
    // the last step are never owed.
    EXPECT_TRUE(Clock::BeginFrame(5'000'000, 1.0f));
    EXPECT_FALSE(Clock::TryStep(1.0f, false));
    EXPECT_EQ(Frame(5'016'667), 1);
}

TEST_F(ClockTest, AClockThatGoesBackResyncs) {
    Frame(100'000);
    EXPECT_TRUE(Clock::BeginFrame(50'000, 1.0f));
    // The delta is 0 and not -50,000, so time never runs backwards for its users.
    EXPECT_EQ(Clock::Data().frameDelta, 0);
}

TEST_F(ClockTest, PlayTimeCountsGameTimeLessFinishedFreezes) {
    Frame(16'667);
    Clock::Data().playTimeBase = 10'000'000;
    Clock::FreezeGameTime();
    Frame(33'334);
    Clock::UnfreezeGameTime();
    // The step taken before the freeze adds about 0.017 s to the 10 s base, which does not show in
    // whole seconds.
    EXPECT_EQ(Clock::PlayTimeSeconds(), 10);
}

} // namespace
