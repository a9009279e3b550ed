// Device sampling and action evaluation from synthetic events.
#include "InputFixture.h"

#include "input/ActionQueries.h"
#include "input/StepReplay.h"

#include <cmath>
#include <limits>

using namespace Karnwick::Testing;
using namespace Engine::Input;
using Engine::Platform::EventKind;

namespace {

using namespace ScanCode;

// Feeds synthetic events or raw device values into the input code and checks the resulting action
// state. An event changes the physical inputs, the actions are evaluated from them through the
// bindings, and a change is both merged into the live snapshot and appended to a timed history.
// The tests read those two through History and Current, which return references into the global
// state and so show the effect of each later event. Some tests write the physical inputs directly,
// which adds no record by itself.
const SnapshotHistory& History() {
    return GlobalActionState().history;
}
// The live snapshot mixes two kinds of data: held bits and values describe the present moment,
// while edges and look deltas pile up until a pump starts afresh.
const InputSnapshot& Current() {
    return GlobalActionState().current;
}

class DeviceEvaluationTest : public InputTest {};

TEST_F(DeviceEvaluationTest, HeldKeyIsRecordedOnceAndRepeatsChangeNothing) {
    Press(Space, 100);
    ASSERT_EQ(History().Size(), 1u);
    EXPECT_EQ(History().Oldest().time, 100);
    EXPECT_EQ(History().Oldest().snapshot.pressed, ActionBit(0));
    EXPECT_FLOAT_EQ(Current().values[0], 1.0f);

    // Two forms of repetition are covered: an event flagged as a repeat, and a second unflagged
    // press without a release in between.
    HandleEvent(KeyEvent(true, Space, 200, true));
    HandleEvent(KeyEvent(true, Space, 300));
    EXPECT_EQ(History().Size(), 1u);

    Release(Space, 400);
    ASSERT_EQ(History().Size(), 2u);
    EXPECT_EQ(History().Records().back().snapshot.released, ActionBit(0));
    // The live snapshot accumulates both edges since the pump began.
    EXPECT_EQ(Current().pressed & ActionBit(0), ActionBit(0));
    EXPECT_EQ(Current().released & ActionBit(0), ActionBit(0));
    EXPECT_EQ(Current().held & ActionBit(0), 0u);

    // A release of a key that is not down is ignored.
    Release(Space, 500);
    EXPECT_EQ(History().Size(), 2u);
}

struct StickCase {
    const char* name;
    std::int16_t x;
    std::int16_t y;
    float sensitivity;
    // Expected values of the two halves of the X axis. A deflection shows up in one half and
    // leaves the other at 0.
    float positiveX;
    float negativeX;
};

TEST_F(DeviceEvaluationTest, StickDeadZoneAndSensitivity) {
    // The diagonal row traced: the length is 7000 * 1.41421 / 32767 = 0.30212. Rescaling past the
    // dead zone gives (0.30212 - 0.24415) / 0.75585 = 0.0767, and the X share of 0.70711 leaves
    // 0.05423. At double sensitivity, 24000 becomes 0.646 * 2 = 1.29, which is clamped to 1.
    const StickCase cases[] = {
        {"inside the dead zone", 8000, 0, 1.0f, 0.0f, 0.0f},
        {"full right", 32767, 0, 1.0f, 1.0f, 0.0f},
        {"full left", -32768, 0, 1.0f, 0.0f, 1.0f},
        {"half sensitivity", 32767, 0, 0.5f, 0.5f, 0.0f},
        {"high sensitivity saturates early", 24000, 0, 2.0f, 1.0f, 0.0f},
        // Radial: each axis alone is inside the dead zone, together they are beyond it.
        {"diagonal beyond the radial dead zone", 7000, 7000, 1.0f, 0.05423f, 0.0f},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicalInputs state;
        state.axes[0] = c.x;
        state.axes[1] = c.y;
        EXPECT_NEAR(BindingValue(state, GamepadAxisBinding{0, true}, c.sensitivity), c.positiveX, 1e-3f);
        EXPECT_NEAR(BindingValue(state, GamepadAxisBinding{0, false}, c.sensitivity), c.negativeX, 1e-3f);
    }
    // This is 8000 / 32767, which is why a lone axis at 8000 still reads 0.
    EXPECT_FLOAT_EQ(StickDeadZone, 0.24414808f);
}

TEST_F(DeviceEvaluationTest, TriggersHaveNoDeadZoneButNeedMoreThan8000ToBeActive) {
    DeviceState& devices = GlobalDeviceState();
    // At exactly 8000 the trigger has a value but is not active: the activity test is a strict
    // comparison, separate from the evaluation.
    devices.physical.axes[4] = 8000;
    EXPECT_FALSE(IsAxisActive(4));
    EXPECT_FLOAT_EQ(BindingValue(devices.physical, GamepadAxisBinding{4, true}, 1.0f), 8000.0f / 32767.0f);
    // A trigger moves one way only, so a binding to its negative half reads 0.
    EXPECT_FLOAT_EQ(BindingValue(devices.physical, GamepadAxisBinding{4, false}, 1.0f), 0.0f);
    devices.physical.axes[4] = 8001;
    EXPECT_TRUE(IsAxisActive(4));
    devices.physical.axes[5] = -100; // a negative trigger reading clamps to 0
    EXPECT_FLOAT_EQ(BindingValue(devices.physical, GamepadAxisBinding{5, true}, 1.0f), 0.0f);
    devices.physical.axes[0] = 9000;
    EXPECT_TRUE(IsAxisActive(0));
    EXPECT_FALSE(IsAxisActive(1));
}

TEST_F(DeviceEvaluationTest, OutOfRangeCodesNeverIndexTheBitSets) {
    PhysicalInputs all;
    // With every input set, a result of 0 can only come from the range check and not from an input
    // that happens to be up.
    all.keyboard.set();
    all.mouseButtons = ~0u;
    all.gamepadButtons = ~0u;
    all.axes = {32767, 32767, 32767, 32767, 32767, 32767};
    EXPECT_EQ(BindingValue(all, KeyboardBinding{512}, 1.0f), 0.0f);
    EXPECT_EQ(BindingValue(all, MouseButtonBinding{0}, 1.0f), 0.0f);
    EXPECT_EQ(BindingValue(all, MouseButtonBinding{33}, 1.0f), 0.0f);
    EXPECT_EQ(BindingValue(all, GamepadButtonBinding{26}, 1.0f), 0.0f);
    EXPECT_EQ(BindingValue(all, GamepadAxisBinding{6, true}, 1.0f), 0.0f);
    // The highest valid codes must still work, which catches a check that is off by one.
    EXPECT_EQ(BindingValue(all, MouseButtonBinding{32}, 1.0f), 1.0f);
    EXPECT_EQ(BindingValue(all, KeyboardBinding{511}, 1.0f), 1.0f);

    // The same limits hold on the event path, where a bad code must leave neither a record nor an
    // activity mark.
    HandleEvent(KeyEvent(true, 512, 10));
    HandleEvent(KeyEvent(true, -1, 10));
    HandleEvent(MouseButtonEvent(true, 33, 10));
    HandleEvent(MouseButtonEvent(true, 0, 10));
    auto button = EventAt(EventKind::GamepadButtonDown, 10);
    button.gamepadButton = 3; // no gamepad is open
    HandleEvent(button);
    EXPECT_TRUE(History().Empty());
    EXPECT_FALSE(InputActivity);
}

TEST_F(DeviceEvaluationTest, SelectNeedsTheSecondGameAndAltHidesItsHeldBit) {
    for (int game : {0, 2}) {
        // Needed inside the loop, because Tab would still be down from the previous round and the
        // next press would count as a repetition.
        ResetInputForTest(game);
        Press(Tab, 10);
        EXPECT_EQ(Current().values[8], 0.0f) << game;
        EXPECT_FALSE(IsActionDown(Action::Select));
    }
    ResetInputForTest(1);
    Press(LeftAlt, 10);
    Press(Tab, 20);
    // Alt leaves the value at 1 and masks only the held bit, so releasing Alt brings the action
    // back without a new press of Tab.
    EXPECT_EQ(Current().values[8], 1.0f);
    EXPECT_FALSE(IsActionDown(Action::Select));
    Release(LeftAlt, 30);
    EXPECT_TRUE(IsActionDown(Action::Select));
}

TEST_F(DeviceEvaluationTest, FixedKeysDriveTheirActionsWhateverTheBindings) {
    // With no bindings left, whatever still reacts must come from the fixed keys.
    CurrentBindings().clear();
    Press(KeyI, 10);
    Press(UpArrow, 20);
    EXPECT_EQ(Current().values[11], 1.0f);
    EXPECT_EQ(Current().values[12], 1.0f);
    EXPECT_EQ(Current().values[39], 0.0f); // Up is MoveForward only through the bindings

    // Binding I to action 0 does not take it from action 11.
    CurrentBindings()[0] = {KeyboardBinding{12}};
    // Assigning to the map evaluates nothing, so the key goes up and down again to let the new
    // binding take part.
    Release(KeyI, 30);
    Press(KeyI, 40);
    EXPECT_EQ(Current().values[11], 1.0f);
    EXPECT_EQ(Current().values[0], 1.0f);
}

TEST_F(DeviceEvaluationTest, SuppressedKeysStayInactiveUntilPressedAgain) {
    Press(Space, 10);
    // Latches what is down at this moment and drops the recorded history, so a later step cannot
    // replay the old press.
    SuppressHeldInputs();
    EXPECT_FALSE(IsActionDown(Action::Action0));
    EXPECT_TRUE(History().Empty());

    // Other input while the latched key stays down does not bring it back.
    Press(Tab, 20);
    EXPECT_FALSE(IsActionDown(Action::Action0));
    // The release ends the latch without making the action active; only the next press does that.
    Release(Space, 30);
    EXPECT_FALSE(IsActionDown(Action::Action0));
    Press(Space, 40);
    EXPECT_TRUE(IsActionDown(Action::Action0));
    EXPECT_TRUE(WasActionPressed(Action::Action0));
}

TEST_F(DeviceEvaluationTest, SuppressionLeavesSticksActing) {
    DeviceState& devices = GlobalDeviceState();
    // Written straight into the device state because no gamepad is open. No event follows, so the
    // results below come from the evaluation inside SuppressHeldInputs.
    devices.physical.axes[0] = 32767;
    devices.physical.gamepadButtons = 1u; // South, action 0
    SuppressHeldInputs();
    EXPECT_TRUE(IsActionDown(Action::MoveRight));
    EXPECT_FALSE(IsActionDown(Action::Action0));
    EXPECT_EQ(devices.latchedGamepad, 1u);
}

TEST_F(DeviceEvaluationTest, MouseMotionIsRecordedUnlessZero) {
    HandleEvent(MouseMotionEvent(0.0f, 0.0f, 10));
    EXPECT_TRUE(History().Empty());
    HandleEvent(MouseMotionEvent(3.0f, -2.0f, 20));
    HandleEvent(MouseMotionEvent(1.0f, 0.0f, 30));
    ASSERT_EQ(History().Size(), 2u);
    EXPECT_EQ(History().Oldest().snapshot.lookDeltaX, 3.0f);
    EXPECT_EQ(History().Oldest().snapshot.device, MouseDevice);
    // Each record keeps its own motion while the live snapshot adds them up: 3 + 1 = 4.
    EXPECT_EQ(Current().lookDeltaX, 4.0f);
    EXPECT_EQ(Current().lookDeltaY, -2.0f);

    // NaN motion is never equal to 0 and is recorded.
    HandleEvent(MouseMotionEvent(std::numeric_limits<float>::quiet_NaN(), 0.0f, 40));
    EXPECT_EQ(History().Size(), 3u);
}

TEST_F(DeviceEvaluationTest, EarlyTimestampsTakeTheNewestRecordTime) {
    Press(Space, 5000);
    // The earlier time is raised to 5000, which keeps the history in time order for the step
    // replay.
    Press(Tab, 3000);
    ASSERT_EQ(History().Size(), 2u);
    EXPECT_EQ(History().Records()[1].time, 5000);

    // A timestamp of 0 stands for the last pump time.
    GlobalDeviceState().lastPumpTime = 9000;
    auto event = KeyEvent(false, Space, 0);
    // EventAt adds the clock's start ticks, so the raw stamp has to be overwritten to be truly 0.
    event.timestampNs = 0;
    HandleEvent(event);
    EXPECT_EQ(History().Records()[2].time, 9000);
}

TEST_F(DeviceEvaluationTest, FocusLossClearsTheDevices) {
    Press(Space, 10);
    HandleEvent(MouseButtonEvent(true, 1, 20));
    GlobalDeviceState().physical.axes[0] = 30000;
    GlobalDeviceState().hold.active = true;
    // Losing focus acts like letting go of the inputs, not like a reset: the held bits go, but the
    // press edge from before stays and a release edge joins it.
    HandleEvent(EventAt(EventKind::WindowFocusLost, 30));
    EXPECT_FALSE(InputFocus);
    EXPECT_FALSE(InputActivity);
    EXPECT_FALSE(IsActionDown(Action::Action0));
    EXPECT_FALSE(IsActionDown(Action::Action2));
    EXPECT_FALSE(IsActionDown(Action::MoveRight));
    EXPECT_FALSE(GlobalDeviceState().hold.active);
    EXPECT_TRUE(WasActionPressed(Action::Action0));
    EXPECT_TRUE(IsActionHeld(Action::Action0)); // released
}

TEST_F(DeviceEvaluationTest, WheelAndButtonsMarkActivityAndTheDevice) {
    auto wheel = EventAt(EventKind::MouseWheel, 10);
    wheel.wheelY = 1.0f;
    HandleEvent(wheel);
    EXPECT_TRUE(InputActivity);
    EXPECT_EQ(GlobalDeviceState().lastDevice, MouseDevice);
    EXPECT_EQ(Current().device, MouseDevice);
    // Nothing is held after a wheel turn, so this result rests on the InputActivity flag. The flag
    // is cleared by hand below to test the other sources alone.
    EXPECT_TRUE(IsAnyInputActive());

    InputActivity = false;
    Press(Space, 20);
    EXPECT_EQ(ActiveDevice(), KeyboardDevice);
    EXPECT_TRUE(IsAnyInputActive());
    Release(Space, 30);
    InputActivity = false;
    EXPECT_FALSE(IsAnyInputActive());
    // An axis beyond the activity threshold is enough by itself, with no event and no flag.
    GlobalDeviceState().physical.axes[5] = 9000;
    EXPECT_TRUE(IsAnyInputActive());
}

TEST_F(DeviceEvaluationTest, CancelPressAndHeldRespectLatches) {
    const auto escapeDown = KeyEvent(true, 41, 10);
    EXPECT_TRUE(IsCancelPress(escapeDown));
    EXPECT_FALSE(IsCancelPress(KeyEvent(true, 41, 10, true)));
    EXPECT_FALSE(IsCancelPress(KeyEvent(false, 41, 10)));
    HandleEvent(escapeDown);
    EXPECT_TRUE(IsCancelHeld());
    SuppressHeldInputs();
    EXPECT_FALSE(IsCancelHeld());
    // A latched key is refused even when a fresh press event is offered, so the press that closed
    // one screen cannot cancel the next.
    EXPECT_FALSE(IsCancelPress(escapeDown));
    auto east = EventAt(EventKind::GamepadButtonDown, 10);
    east.gamepadButton = 1;
    EXPECT_FALSE(IsCancelPress(east)); // not from an open gamepad
}

TEST_F(DeviceEvaluationTest, PointerIsClampedToTheVideoSize) {
    Engine::Config::CurrentSettings().video.width = 800;
    Engine::Config::CurrentSettings().video.height = 600;
    SetPointerPosition(-5.0f, 700.0f);
    EXPECT_EQ(GlobalDeviceState().pointer.x, 0.0f);
    EXPECT_EQ(GlobalDeviceState().pointer.y, 600.0f);
    // A negative size must not become an upper limit below 0; the pointer ends at 0.
    Engine::Config::CurrentSettings().video.width = -1;
    SetPointerPosition(10.0f, 10.0f);
    EXPECT_EQ(GlobalDeviceState().pointer.x, 0.0f);
}

TEST_F(DeviceEvaluationTest, HistoryIsBoundedAndKeepsAnOldTap) {
    Press(Space, 1);
    Release(Space, 2);
    // Together with the tap this makes 3002 records, more than the history holds, and the tap is
    // the oldest.
    for (int i = 0; i < 3000; ++i)
        HandleEvent(MouseMotionEvent(1.0f, 0.0f, 10 + i));
    EXPECT_EQ(History().Size(), SnapshotHistory::Limit);

    // This time lies after the last record, so the step consumes the whole history.
    StepScope step(1'000'000);
    EXPECT_TRUE(WasActionPressed(Action::Action0));
    EXPECT_TRUE(IsActionHeld(Action::Action0));
    EXPECT_FALSE(IsActionDown(Action::Action0));
    // The full sum shows that records pushed out by the limit hand their motion on instead of
    // losing it.
    EXPECT_EQ(GlobalActionState().replay.lookDeltaX, 3000.0f);
    EXPECT_TRUE(History().Empty());
}

TEST_F(DeviceEvaluationTest, FirstPumpInitialisesTheActionState) {
    Press(Space, 10);
    ASSERT_FALSE(History().Empty());
    BeginPump(50);
    EXPECT_TRUE(InputInitialized);
    EXPECT_TRUE(History().Empty());
    EXPECT_TRUE(IsActionDown(Action::Action0)); // evaluated from the devices
    // A key already down at the first pump counts as held, not as newly pressed.
    EXPECT_EQ(Current().pressed, 0u);
    EXPECT_EQ(GlobalActionState().stepBase.held & ActionBit(0), ActionBit(0));
    EXPECT_EQ(GlobalActionState().stepBase.pressed, 0u);

    // Later pumps keep the history; a clock that went backwards initialises again.
    Release(Space, 60);
    BeginPump(70);
    EXPECT_EQ(History().Size(), 1u);
    // 40 lies before the previous pump at 70, so the recorded times no longer fit the clock and
    // the history is dropped.
    BeginPump(40);
    EXPECT_TRUE(History().Empty());
    EXPECT_EQ(GlobalDeviceState().lastPumpTime, 40);
}

} // namespace
