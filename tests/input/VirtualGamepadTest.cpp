// The gamepad side against SDL's virtual joystick, mapped as a game controller: opening, hot-plug,
// sampled buttons and axes, and rumble strengths and durations.
#include "InputFixture.h"

#include "input/ActionQueries.h"
#include "input/StepReplay.h"

#include <SDL.h>

#include <utility>
#include <vector>

using namespace Karnwick::Testing;
using namespace Engine::Input;
using Engine::Platform::EventKind;

namespace {

std::vector<std::pair<Uint16, Uint16>> rumbleCalls; // (low, high) as the device received them

int RecordRumble(void*, Uint16 low, Uint16 high) {
    rumbleCalls.emplace_back(low, high);
    return 0;
}

class VirtualGamepadTest : public InputTest {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        InputTest::SetUp();
        rumbleCalls.clear();
    }
    void TearDown() override {
        InputTest::TearDown();
        for (int index : attached_)
            SDL_JoystickDetachVirtual(index);
        SDL_Quit();
    }

    // Attaches a virtual gamepad and returns its joystick instance id.
    SDL_JoystickID Attach() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Karnwick test pad";
        desc.Rumble = RecordRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        EXPECT_TRUE(SDL_IsGameController(index));
        attached_.push_back(index);
        return SDL_JoystickGetDeviceInstanceID(index);
    }

    void Detach(SDL_JoystickID id) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                return;
            }
        }
    }

    // Sets a control of the open virtual device as the hardware would, and sends its event.
    void Axis(SDL_JoystickID id, int axis, Sint16 value) {
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
        ASSERT_NE(joystick, nullptr);
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        SDL_JoystickUpdate();
        auto event = EventAt(EventKind::GamepadAxisMotion, 100);
        event.joystickId = id;
        event.gamepadAxis = axis;
        event.axisValue = value;
        HandleEvent(event);
    }

    static Engine::Platform::Event Plug(EventKind kind, SDL_JoystickID id) {
        auto event = EventAt(kind, 50);
        event.joystickId = id;
        return event;
    }

    std::vector<int> attached_;
};

TEST_F(VirtualGamepadTest, StartUpOpensTheFirstGamepadAndEventsDriveActions) {
    const SDL_JoystickID id = Attach();
    Initialize();
    ASSERT_TRUE(IsOpenGamepad(id));

    Axis(id, 0, 32767);
    EXPECT_TRUE(IsActionDown(Action::MoveRight));
    EXPECT_EQ(ActiveDevice(), GamepadDevice);
    EXPECT_TRUE(InputActivity);

    auto south = EventAt(EventKind::GamepadButtonDown, 200);
    south.joystickId = id;
    south.gamepadButton = 0;
    HandleEvent(south);
    EXPECT_TRUE(IsActionDown(Action::Action0));
    south.joystickId = id + 100; // another gamepad's events are ignored
    south.gamepadButton = 3;
    HandleEvent(south);
    EXPECT_FALSE(IsActionDown(Action::Action3));

    // A stick let go into its dead zone counts as activity but keeps the device.
    InputActivity = false;
    Press(44, 300);
    Axis(id, 0, 100);
    EXPECT_TRUE(InputActivity);
    EXPECT_EQ(GlobalDeviceState().lastDevice, KeyboardDevice);
    Shutdown();
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
}

TEST_F(VirtualGamepadTest, SamplingReadsButtonsAndAxes) {
    const SDL_JoystickID id = Attach();
    Initialize();
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    SDL_JoystickUpdate();
    const GamepadReading reading = ReadGamepadState();
    EXPECT_EQ(reading.buttons, 1u << 13);
    EXPECT_GT(reading.axes[5], 19000);
    HandleEvent(EventAt(EventKind::WindowFocusGained, 10));
    EXPECT_TRUE(IsActionDown(Action::MenuLeft));
    EXPECT_TRUE(IsActionDown(Action::Action7));
}

TEST_F(VirtualGamepadTest, HotPlugKeepsOneGamepadOpen) {
    Initialize();
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
    const SDL_JoystickID first = Attach();
    HandleEvent(Plug(EventKind::GamepadAdded, first));
    ASSERT_TRUE(IsOpenGamepad(first));

    const SDL_JoystickID second = Attach();
    HandleEvent(Plug(EventKind::GamepadAdded, second));
    EXPECT_TRUE(IsOpenGamepad(first)); // a second pad changes nothing

    Axis(first, 1, -32768);
    EXPECT_EQ(GlobalDeviceState().lastDevice, GamepadDevice);
    Detach(first);
    HandleEvent(Plug(EventKind::GamepadRemoved, first));
    EXPECT_TRUE(IsOpenGamepad(second));
    EXPECT_EQ(GlobalDeviceState().physical.axes[1], 0);
    EXPECT_FALSE(IsActionDown(Action::MoveForward));
    EXPECT_EQ(GlobalDeviceState().lastDevice, GamepadDevice);

    // Removing a pad that is not open changes nothing but the reading.
    HandleEvent(Plug(EventKind::GamepadRemoved, first + 1000));
    EXPECT_TRUE(IsOpenGamepad(second));

    Detach(second);
    HandleEvent(Plug(EventKind::GamepadRemoved, second));
    EXPECT_EQ(GlobalDeviceState().gamepad, nullptr);
    EXPECT_EQ(GlobalDeviceState().lastDevice, KeyboardDevice);
}

TEST_F(VirtualGamepadTest, RumbleStrengthsCountDownAndStop) {
    Attach();
    Initialize();
    DeviceState& state = GlobalDeviceState();
    // The natives' requests: motor 0 at full strength for 2 steps, motor 1 at min(|s|, 255) * 257.
    state.rumble[0] = RumbleMotor{2, 65535};
    state.rumble[1] = RumbleMotor{0, static_cast<std::uint16_t>(100 * 257)};
    ApplyRumble();
    ASSERT_EQ(rumbleCalls.size(), 1u);
    EXPECT_EQ(rumbleCalls.back(), std::make_pair(Uint16{25700}, Uint16{65535}));

    // The 1000 ms duration keeps it running through an update.
    SDL_JoystickUpdate();
    EXPECT_EQ(rumbleCalls.size(), 1u);

    { StepScope step = BeginStep(16667); }
    EXPECT_EQ(state.rumble[0].stepsLeft, 1);
    { StepScope step = BeginStep(33334); }
    EXPECT_EQ(state.rumble[0].strength, 0);
    EXPECT_EQ(state.rumble[1].strength, 25700); // a motor set with 0 steps keeps going
    ASSERT_EQ(rumbleCalls.size(), 2u);
    EXPECT_EQ(rumbleCalls.back(), std::make_pair(Uint16{25700}, Uint16{0}));

    StopRumble();
    ASSERT_EQ(rumbleCalls.size(), 3u);
    EXPECT_EQ(rumbleCalls.back(), std::make_pair(Uint16{0}, Uint16{0}));
    EXPECT_EQ(state.rumble[1].strength, 0);
    StopRumble(); // nothing running: no call
    EXPECT_EQ(rumbleCalls.size(), 3u);
}

TEST_F(VirtualGamepadTest, FocusLossAndRemovalStopRumble) {
    const SDL_JoystickID id = Attach();
    Initialize();
    GlobalDeviceState().rumble[0] = RumbleMotor{10, 65535};
    ApplyRumble();
    HandleEvent(EventAt(EventKind::WindowFocusLost, 10));
    EXPECT_EQ(rumbleCalls.back(), std::make_pair(Uint16{0}, Uint16{0}));
    EXPECT_EQ(GlobalDeviceState().rumble[0].strength, 0);

    GlobalDeviceState().rumble[1] = RumbleMotor{10, 257};
    ApplyRumble();
    const std::size_t before = rumbleCalls.size();
    HandleEvent(Plug(EventKind::GamepadRemoved, id));
    EXPECT_EQ(rumbleCalls.size(), before + 1);
    EXPECT_EQ(rumbleCalls.back(), std::make_pair(Uint16{0}, Uint16{0}));
}

TEST_F(VirtualGamepadTest, CancelFromTheOpenGamepad) {
    const SDL_JoystickID id = Attach();
    Initialize();
    auto east = EventAt(EventKind::GamepadButtonDown, 10);
    east.joystickId = id;
    east.gamepadButton = 1;
    EXPECT_TRUE(IsCancelPress(east));
    HandleEvent(east);
    EXPECT_TRUE(IsCancelHeld());
    SuppressHeldInputs();
    EXPECT_FALSE(IsCancelPress(east));
    EXPECT_FALSE(IsCancelHeld());
}

} // namespace
