// The gamepad side against SDL's virtual joystick, mapped as a game controller: opening, hot-plug,
// sampled buttons and axes, and rumble strengths and durations.
#include "InputFixture.h"

#include "input/ActionQueries.h"
#include "input/StepReplay.h"

#include "support/SdlSession.h"
#include "support/VirtualGamepad.h"

#include <SDL.h>

#include <memory>
#include <utility>

using namespace Karnwick::Testing;
using namespace Engine::Input;
using Engine::Platform::EventKind;
using Rumble = VirtualGamepad::Rumble;

namespace {

// The latest rumble the device received, as (low, high).
std::pair<int, int> LastRumble(const VirtualGamepad& pad) {
    // The list must not be empty: back() on an empty one is undefined, so ask only after a rumble
    // has reached the device.
    const Rumble& last = pad.Rumbles().back();
    return {last.low, last.high};
}

// Order of lifetimes matters here. sdl_ is a member, so it exists before SetUp runs and goes last.
// A test's pads are locals of its body, so they are destroyed before TearDown and well before the
// SDL session ends.
class VirtualGamepadTest : public InputTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_TRUE(sdl_.Ok()) << sdl_.Error();
        InputTest::SetUp();
    }
    void TearDown() override { InputTest::TearDown(); }

    // Uses EXPECT because ASSERT needs a void function. A pad that failed to start is therefore
    // still returned, with the failure recorded.
    static std::unique_ptr<VirtualGamepad> Attach() {
        auto pad = std::make_unique<VirtualGamepad>();
        EXPECT_TRUE(pad->Ok());
        return pad;
    }

    // Moves an axis as the hardware would and sends its event.
    static void Axis(VirtualGamepad& pad, int axis, std::int16_t value) {
        // The device is moved before the event goes out, so the sampled state and the event carry
        // the same value.
        pad.SetAxis(axis, value);
        pad.Update();
        auto event = EventAt(EventKind::GamepadAxisMotion, 100);
        event.joystickId = pad.Id();
        event.gamepadAxis = axis;
        event.axisValue = value;
        HandleEvent(event);
    }

    static Engine::Platform::Event Plug(EventKind kind, std::int32_t id) {
        auto event = EventAt(kind, 50);
        event.joystickId = id;
        return event;
    }

    SdlSession sdl_;
};

// The pad is attached before Initialize, and no GamepadAdded event is sent, so finding and opening
// it is the work of start-up alone.
TEST_F(VirtualGamepadTest, StartUpOpensTheFirstGamepadAndEventsDriveActions) {
    auto pad = Attach();
    Initialize();
    ASSERT_TRUE(IsOpenGamepad(pad->Id()));

    Axis(*pad, 0, 32767);
    EXPECT_TRUE(IsActionDown(Action::MoveRight));
    EXPECT_EQ(ActiveDevice(), GamepadDevice);
    EXPECT_TRUE(InputActivity);

    auto south = EventAt(EventKind::GamepadButtonDown, 200);
    south.joystickId = pad->Id();
    south.gamepadButton = 0;
    HandleEvent(south);
    EXPECT_TRUE(IsActionDown(Action::Action0));
    south.joystickId = pad->Id() + 100; // another gamepad's events are ignored
    // Button 3 has not been pressed before, so if the foreign id were accepted, Action3 would show
    // it.
    south.gamepadButton = 3;
    HandleEvent(south);
    EXPECT_FALSE(IsActionDown(Action::Action3));

    // A stick let go into its dead zone counts as activity but keeps the device.
    InputActivity = false;
    // The key press makes the keyboard the last device. The axis value 100 that follows, out of
    // 32767, is too small to hand that role back to the gamepad.
    Press(44, 300);
    Axis(*pad, 0, 100);
    EXPECT_TRUE(InputActivity);
    EXPECT_EQ(GlobalDeviceState().lastDevice, KeyboardDevice);
    Shutdown();
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
}

TEST_F(VirtualGamepadTest, SamplingReadsButtonsAndAxes) {
    auto pad = Attach();
    Initialize();
    // No button or axis event is sent in this test. The values exist only in the device, so
    // whatever is seen below came from sampling.
    pad->SetButton(13, true); // D-pad left
    pad->SetAxis(5, 20000);   // right trigger
    pad->Update();
    const GamepadReading reading = ReadGamepadState();
    // Each button is the bit of its own number, so button 13 alone gives 1 << 13, and equality
    // also proves that no other bit is set.
    EXPECT_EQ(reading.buttons, 1u << 13);
    EXPECT_GT(reading.axes[5], 19000);
    // Gaining focus samples the pad, so inputs already held turn into actions without any event of
    // their own.
    HandleEvent(EventAt(EventKind::WindowFocusGained, 10));
    EXPECT_TRUE(IsActionDown(Action::MenuLeft));
    EXPECT_TRUE(IsActionDown(Action::Action7));
}

TEST_F(VirtualGamepadTest, HotPlugKeepsOneGamepadOpen) {
    Initialize();
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
    auto first = Attach();
    HandleEvent(Plug(EventKind::GamepadAdded, first->Id()));
    ASSERT_TRUE(IsOpenGamepad(first->Id()));

    auto second = Attach();
    HandleEvent(Plug(EventKind::GamepadAdded, second->Id()));
    EXPECT_TRUE(IsOpenGamepad(first->Id())); // a second pad changes nothing

    // The stick is left at full deflection, so the removal has something to clear: axis 1 must
    // read 0 and MoveForward must be up afterwards.
    Axis(*first, 1, -32768);
    EXPECT_EQ(GlobalDeviceState().lastDevice, GamepadDevice);
    // The id is kept before Detach, so the removal event names the pad as it was known while
    // plugged in.
    const std::int32_t firstId = first->Id();
    first->Detach();
    HandleEvent(Plug(EventKind::GamepadRemoved, firstId));
    // Losing the open pad hands over to the other one still attached, so the gamepad stays the
    // last device. Only when the second pad goes too, below, does that fall back to the keyboard.
    EXPECT_TRUE(IsOpenGamepad(second->Id()));
    EXPECT_EQ(GlobalDeviceState().physical.axes[1], 0);
    EXPECT_FALSE(IsActionDown(Action::MoveForward));
    EXPECT_EQ(GlobalDeviceState().lastDevice, GamepadDevice);

    // Removing a pad that is not open changes nothing but the reading.
    HandleEvent(Plug(EventKind::GamepadRemoved, firstId + 1000));
    EXPECT_TRUE(IsOpenGamepad(second->Id()));

    const std::int32_t secondId = second->Id();
    second->Detach();
    HandleEvent(Plug(EventKind::GamepadRemoved, secondId));
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
    EXPECT_EQ(GlobalDeviceState().lastDevice, KeyboardDevice);
}

TEST_F(VirtualGamepadTest, HotPlugThroughThePlatformEvents) {
    Initialize();
    auto pad = Attach();
    // Pumping lets SDL notice the new device and queue its events. PollEvent then yields them in
    // the engine's form, in place of the hand-made events of the other tests.
    SDL_PumpEvents();
    Engine::Platform::Event event;
    bool added = false;
    while (Engine::Platform::PollEvent(event)) {
        added = added || event.kind == EventKind::GamepadAdded;
        HandleEvent(event);
    }
    EXPECT_TRUE(added);
    EXPECT_TRUE(IsOpenGamepad(pad->Id()));
    pad->Detach();
    SDL_PumpEvents();
    while (Engine::Platform::PollEvent(event))
        HandleEvent(event);
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
}

TEST_F(VirtualGamepadTest, RumbleStrengthsCountDownAndStop) {
    auto pad = Attach();
    Initialize();
    DeviceState& state = GlobalDeviceState();
    // The natives' requests: motor 0 at full strength for 2 steps, motor 1 at min(|s|, 255) * 257.
    state.rumble[0] = RumbleMotor{2, 65535};
    state.rumble[1] = RumbleMotor{0, static_cast<std::uint16_t>(100 * 257)};
    ApplyRumble();
    ASSERT_EQ(pad->Rumbles().size(), 1u);
    // Motor 1 is the low value and motor 0 the high one: 100 * 257 = 25700 comes first, 65535
    // second.
    EXPECT_EQ(LastRumble(*pad), std::make_pair(25700, 65535));

    // The 1000 ms duration keeps it running through an update.
    pad->Update();
    EXPECT_EQ(pad->Rumbles().size(), 1u);

    { StepScope step(16667); }
    // The first step takes motor 0 from 2 to 1 and changes no strength. The second takes it to 0
    // and clears the strength, and that change makes the second device call counted below.
    EXPECT_EQ(state.rumble[0].stepsLeft, 1);
    { StepScope step(33334); }
    EXPECT_EQ(state.rumble[0].strength, 0);
    EXPECT_EQ(state.rumble[1].strength, 25700); // a motor set with 0 steps keeps going
    ASSERT_EQ(pad->Rumbles().size(), 2u);
    EXPECT_EQ(LastRumble(*pad), std::make_pair(25700, 0));

    StopRumble();
    ASSERT_EQ(pad->Rumbles().size(), 3u);
    EXPECT_EQ(LastRumble(*pad), std::make_pair(0, 0));
    EXPECT_EQ(state.rumble[1].strength, 0);
    StopRumble(); // nothing running: no call
    EXPECT_EQ(pad->Rumbles().size(), 3u);
}

TEST_F(VirtualGamepadTest, FocusLossAndRemovalStopRumble) {
    auto pad = Attach();
    Initialize();
    // Ten steps, and no step is run in this test, so the rumble cannot end by its own countdown.
    GlobalDeviceState().rumble[0] = RumbleMotor{10, 65535};
    ApplyRumble();
    HandleEvent(EventAt(EventKind::WindowFocusLost, 10));
    EXPECT_EQ(LastRumble(*pad), std::make_pair(0, 0));
    EXPECT_EQ(GlobalDeviceState().rumble[0].strength, 0);

    GlobalDeviceState().rumble[1] = RumbleMotor{10, 257};
    ApplyRumble();
    // The first half has already added calls, so the check is relative: the removal must add
    // exactly one.
    const std::size_t before = pad->Rumbles().size();
    // The pad is not detached here, only reported as removed, so the final (0, 0) can still reach
    // the device and be recorded.
    HandleEvent(Plug(EventKind::GamepadRemoved, pad->Id()));
    EXPECT_EQ(pad->Rumbles().size(), before + 1);
    EXPECT_EQ(LastRumble(*pad), std::make_pair(0, 0));
}

TEST_F(VirtualGamepadTest, CancelFromTheOpenGamepad) {
    auto pad = Attach();
    Initialize();
    auto east = EventAt(EventKind::GamepadButtonDown, 10);
    east.joystickId = pad->Id();
    east.gamepadButton = 1;
    EXPECT_TRUE(IsCancelPress(east));
    HandleEvent(east);
    EXPECT_TRUE(IsCancelHeld());
    // The button is still down, yet after this call neither the same press event nor the held
    // state counts as cancel.
    SuppressHeldInputs();
    EXPECT_FALSE(IsCancelPress(east));
    EXPECT_FALSE(IsCancelHeld());
}

} // namespace
