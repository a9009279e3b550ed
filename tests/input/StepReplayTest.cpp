// The replay of recorded input into fixed steps, the stretched hold and the camera axes.
#include "InputFixture.h"

#include "input/ActionQueries.h"
#include "input/StepReplay.h"

#include <vector>

using namespace Karnwick::Testing;
using namespace Engine::Input;
using Engine::Platform::EventKind;

namespace {

using namespace ScanCode;
// Runs fixed steps of about a sixtieth of a second, in microseconds, over recorded input and
// checks what game code sees in each. Events enter the history with their times; opening a
// StepScope consumes the records due by its time and builds a replay view, which the action
// queries read until the outermost scope ends. Outside a scope the same queries read the live
// snapshot. The later tests cover the first game's stretched hold of action 2, which spans several
// steps, and the movement and look axes.
constexpr std::int64_t Step = 16667;

struct StepView {
    bool down;
    bool pressed;
    // Filled from IsActionHeld, which despite its name reports the release edge.
    bool released;
};

// Runs one step at time T and reads action 0 (or another action) as game code would.
StepView RunStep(std::int64_t time, std::size_t action = 0) {
    // Must stay open while the three queries run, or they would read the live snapshot instead of
    // the step.
    StepScope scope(time);
    return {IsActionDown(action), WasActionPressed(action), IsActionHeld(action)};
}

void ExpectView(const StepView& got, const StepView& want, const char* label) {
    SCOPED_TRACE(label);
    EXPECT_EQ(got.down, want.down);
    EXPECT_EQ(got.pressed, want.pressed);
    EXPECT_EQ(got.released, want.released);
}

class StepReplayTest : public InputTest {};

// A step can carry one press and one release of an action. With press, release, press in one
// interval, the second press waits for step 2, so no tap is lost or merged with another.
TEST_F(StepReplayTest, EdgeTables) {
    struct KeyChange {
        bool down;
        std::int64_t time;
    };
    struct Case {
        const char* name;
        std::vector<KeyChange> changes;
        std::vector<StepView> steps; // steps at Step, 2 Step, ...
    };
    // Step ends fall at 16667, 33334 and 50001, so a release at 20000 belongs to step 2 and a
    // press at 40000 to step 3.
    const Case cases[] = {
        {"press and release within one step",
         {{true, 1000}, {false, 5000}},
         {{false, true, true}, {false, false, false}}},
        {"press, release, press within one step",
         {{true, 1000}, {false, 5000}, {true, 9000}},
         {{false, true, true}, {true, true, false}, {true, false, false}}},
        {"press, release, press, release",
         {{true, 1000}, {false, 5000}, {true, 9000}, {false, 12000}},
         {{false, true, true}, {false, true, true}, {false, false, false}}},
        {"press in one step, release in the next",
         {{true, 1000}, {false, 20000}},
         {{true, true, false}, {false, false, true}, {false, false, false}}},
        {"no input repeats the previous state", {}, {{false, false, false}, {false, false, false}}},
        {"records in the future wait",
         {{true, 40000}},
         {{false, false, false}, {false, false, false}, {true, true, false}, {true, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share global state, and a key left down by one row would swallow the first
        // press of the next.
        ResetInputForTest();
        for (const KeyChange& change : c.changes)
            HandleEvent(KeyEvent(change.down, Space, change.time));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::string label = "step " + std::to_string(i + 1);
            ExpectView(RunStep(Step * static_cast<std::int64_t>(i + 1)), c.steps[i], label.c_str());
        }
    }
}

TEST_F(StepReplayTest, OutsideAStepQueriesReadTheLiveSnapshot) {
    Press(Space, 1000);
    Release(Space, 2000);
    Press(Space, 3000);
    EXPECT_TRUE(WasActionPressed(Action::Action0));
    EXPECT_TRUE(IsActionHeld(Action::Action0));
    EXPECT_TRUE(IsActionDown(Action::Action0));
    {
        StepScope scope(Step);
        // The step has taken only the first press and its release; the second press is still
        // queued, although the live snapshot above already shows the key down.
        EXPECT_FALSE(IsActionDown(Action::Action0));
        // A nested scope neither consumes nor changes the view.
        StepScope nested(10 * Step);
        // The depth counts both scopes, but only the outer one replays. Otherwise the nested one,
        // with its later time, would have consumed the waiting press.
        EXPECT_EQ(GlobalActionState().stepDepth, 2);
        EXPECT_FALSE(IsActionDown(Action::Action0));
    }
    EXPECT_EQ(GlobalActionState().stepDepth, 0);
    EXPECT_TRUE(IsActionDown(Action::Action0));
    // An action number past the end throws instead of quietly reading as inactive.
    EXPECT_THROW(IsActionDown(46), std::out_of_range);
    EXPECT_THROW(WasActionPressed(63), std::out_of_range);
}

TEST_F(StepReplayTest, ScopeEndsOnceWhetherEndedEarlyOrDestroyed) {
    {
        StepScope scope(Step);
        // After an early End the destructor must not lower the depth a second time, which would
        // end an enclosing step too soon.
        scope.End();
        EXPECT_EQ(GlobalActionState().stepDepth, 0);
    }
    EXPECT_EQ(GlobalActionState().stepDepth, 0);
    EndStep(); // never below zero
    EXPECT_EQ(GlobalActionState().stepDepth, 0);
}

TEST_F(StepReplayTest, ReplayCarriesLookDeltasOfConsumedRecordsOnly) {
    HandleEvent(MouseMotionEvent(2.0f, 1.0f, 1000));
    HandleEvent(MouseMotionEvent(3.0f, 0.0f, 2000));
    // Timed 10 us after the end of the first step, so it has to wait for the second.
    HandleEvent(MouseMotionEvent(7.0f, 0.0f, Step + 10));
    {
        StepScope scope(Step);
        // 2 + 3 = 5, without the 7 still waiting.
        EXPECT_EQ(GlobalActionState().replay.lookDeltaX, 5.0f);
        EXPECT_EQ(GlobalActionState().replay.lookDeltaY, 1.0f);
        EXPECT_EQ(ActiveDevice(), MouseDevice);
    }
    {
        StepScope scope(2 * Step);
        EXPECT_EQ(GlobalActionState().replay.lookDeltaX, 7.0f);
    }
    StepScope scope(3 * Step);
    // Motion belongs to the step that consumed it. Unlike a held bit it does not carry over, or
    // the camera would keep turning.
    EXPECT_EQ(GlobalActionState().replay.lookDeltaX, 0.0f);
}

// A 50 ms tap of action 2 (left mouse button) with steps every 16667 us.
std::vector<StepView> TapTimeline(int game, int steps) {
    ResetInputForTest(game);
    // The press falls into step 1 and the release at 60000 into step 4, which ends at 66668.
    HandleEvent(MouseButtonEvent(true, 1, 10000));
    HandleEvent(MouseButtonEvent(false, 1, 60000));
    std::vector<StepView> views;
    for (int k = 1; k <= steps; ++k)
        views.push_back(RunStep(k * Step, 2));
    return views;
}

TEST_F(StepReplayTest, FirstGameStretchesATapOfActionTwoToHalfASecond) {
    const std::vector<StepView> views = TapTimeline(0, 33);
    // The window opens at step 1 (t = 0.016667 s) and holds while t - start <= 0.5: steps 1 to 30.
    ExpectView(views[0], {true, true, false}, "step 1");
    // At step 30 the window is 29 * 16667 = 483343 us old and still open; at step 31 it is 500010
    // us old and just past half a second.
    for (int k = 2; k <= 30; ++k) {
        const std::string label = "step " + std::to_string(k);
        ExpectView(views[static_cast<std::size_t>(k - 1)], {true, false, false}, label.c_str());
    }
    // The release edge comes when the window closes, not in step 4 where the button went up.
    ExpectView(views[30], {false, false, true}, "step 31");
    ExpectView(views[31], {false, false, false}, "step 32");
}

TEST_F(StepReplayTest, OtherGamesTreatActionTwoLikeAnyAction) {
    const std::vector<StepView> views = TapTimeline(1, 5);
    ExpectView(views[0], {true, true, false}, "step 1");
    // Without the stretching, the action follows the recorded button and ends in step 4.
    ExpectView(views[1], {true, false, false}, "step 2");
    ExpectView(views[2], {true, false, false}, "step 3");
    ExpectView(views[3], {false, false, true}, "step 4");
    ExpectView(views[4], {false, false, false}, "step 5");
}

TEST_F(StepReplayTest, FirstGameHoldLastsAsLongAsTheButton) {
    ResetInputForTest(0);
    HandleEvent(MouseButtonEvent(true, 1, 10000));
    HandleEvent(MouseButtonEvent(false, 1, 1'200'000));
    int lastHeld = 0;
    int releasedAt = 0;
    for (int k = 1; k <= 120; ++k) {
        const StepView view = RunStep(k * Step, 2);
        if (view.down)
            lastHeld = k;
        // Keeps the first release only, so a false release between two windows would show up here
        // as 31 instead of 91.
        if (view.released && releasedAt == 0)
            releasedAt = k;
    }
    // Each window spans 30 steps; while the button is down it re-opens at steps 31 and 61. The release
    // at 1.2 s falls into the window of step 61, so the hold ends with step 90 and step 91 reports it.
    EXPECT_EQ(lastHeld, 90);
    EXPECT_EQ(releasedAt, 91);
}

TEST_F(StepReplayTest, ResetAndSuppressDropTheHistory) {
    Press(Space, 1000);
    // Drops the recorded press but leaves the key down in the device state, from which the next
    // step starts.
    ResetInputState();
    EXPECT_TRUE(GlobalActionState().history.Empty());
    StepView view = RunStep(Step);
    // The step base was taken from the live state: held, without the press edge.
    ExpectView(view, {true, false, false}, "after reset");

    SuppressHeldInputs();
    ExpectView(RunStep(2 * Step), {false, false, false}, "after suppress");
    // The release and the new press both fall into step 4. Only the press is reported, because the
    // action was already inactive while latched and so has nothing to release.
    Release(Space, 3 * Step);
    Press(Space, 3 * Step + 10);
    ExpectView(RunStep(4 * Step), {true, true, false}, "pressed again");
}

TEST_F(StepReplayTest, ResetTakesTheHeldOutOfActionTwoFromTheView) {
    ResetInputForTest(0);
    // The button is still down when the reset comes, which is the case that sets heldOut.
    HandleEvent(MouseButtonEvent(true, 1, 1000));
    ResetInputState();
    EXPECT_TRUE(GlobalDeviceState().hold.heldOut);
    EXPECT_FALSE(GlobalDeviceState().hold.active);
}

TEST_F(StepReplayTest, MovementAxes) {
    Press(KeyD, 10);
    Press(KeyW, 20);
    std::array<float, 3> axes = CameraLookAxes(false, 0);
    // The axes are independent: two keys together give 1 on each, not a diagonal shortened to
    // length 1.
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], 1.0f);
    EXPECT_EQ(axes[2], 0.0f);
    Press(LeftShift, 30);
    axes = CameraLookAxes(false, 0);
    EXPECT_FLOAT_EQ(axes[0], 0.4f);
    EXPECT_FLOAT_EQ(axes[1], 0.4f);
    // The first argument turns the movement off, even with the keys still down.
    axes = CameraLookAxes(true, 0);
    EXPECT_EQ(axes[0], 0.0f);
    EXPECT_EQ(axes[1], 0.0f);

    ResetInputForTest();
    GlobalDeviceState().physical.axes[0] = 32767;
    // Writing an axis evaluates nothing, so the actions have to be updated before the axes are
    // read.
    UpdateActions(10, 0.0f, 0.0f);
    axes = CameraLookAxes(false, 0);
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], 0.0f);
    // The stick's scaled value at half sensitivity.
    Engine::Config::CurrentSettings().input.gamepadSensitivity = 0.5f;
    // Sensitivity is applied during evaluation, so the new setting shows only after another
    // update.
    UpdateActions(20, 0.0f, 0.0f);
    EXPECT_NEAR(CameraLookAxes(false, 0)[0], 0.5f, 1e-4f);
}

TEST_F(StepReplayTest, LookAxesFromMouseMotionAndTheirClamps) {
    struct Case {
        float dx;
        float dy;
        float x;
        float y;
    };
    // Motion is scaled and its sign flipped, then clamped to 5 across and 2 up or down. A dx of
    // 100 gives -4.96, so 200 would give -9.92 and stops at -5; a dy of 10 gives -0.72, so 100
    // stops at -2.
    const Case cases[] = {
        {100.0f, 0.0f, -4.96f, 0.0f}, {200.0f, 0.0f, -5.0f, 0.0f}, {-200.0f, 0.0f, 5.0f, 0.0f},
        {0.0f, 10.0f, 0.0f, -0.72f},  {0.0f, 100.0f, 0.0f, -2.0f}, {0.0f, -100.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // Live motion accumulates, so without this each row would include the motion of the rows
        // before it.
        ResetInputForTest();
        HandleEvent(MouseMotionEvent(c.dx, c.dy, 1000));
        const std::array<float, 3> live = CameraLookAxes(false, 1);
        EXPECT_NEAR(live[0], c.x, 1e-5f);
        EXPECT_NEAR(live[1], c.y, 1e-5f);
        // Inside a step the replayed motion gives the same.
        StepScope scope(Step);
        const std::array<float, 3> stepped = CameraLookAxes(false, 1);
        EXPECT_NEAR(stepped[0], c.x, 1e-5f);
        EXPECT_NEAR(stepped[1], c.y, 1e-5f);
    }
    // Right stick to the left looks left.
    ResetInputForTest();
    // Left is positive here, matching the mouse rows, where a negative dx gives a positive result.
    GlobalDeviceState().physical.axes[2] = -32768;
    UpdateActions(10, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(CameraLookAxes(false, 1)[0], 1.0f);
}

} // namespace
