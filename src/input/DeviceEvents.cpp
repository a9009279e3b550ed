// Folds platform events into the device state and evaluates the actions after each change; the
// direct device questions of the menus and the movie player.
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "input/Input.h"

#include "core/Clock.h"
#include "core/platform/Events.h"

namespace Engine::Input {
namespace {

using Platform::Event;
using Platform::EventKind;

constexpr int EscapeScancode = 41;
constexpr int CancelButton = 1; // East

void ClearGamepad(DeviceState& state) {
    state.physical.gamepadButtons = 0;
    state.physical.axes = {};
}

void CopyGamepadReading(DeviceState& state) {
    const GamepadReading reading = ReadGamepadState();
    state.physical.gamepadButtons = reading.buttons;
    state.physical.axes = reading.axes;
}

} // namespace

// Converts nanosecond ticks to microseconds since the clock's start. With a start of 5,000,000, a
// stamp of 7,500,000 gives 2500 and one of 4,000,000 gives -1000. The smaller value is subtracted
// from the larger in both branches, because the unsigned difference would otherwise wrap.
std::int64_t EventTime(std::uint64_t timestampNs) {
    if (timestampNs == 0)
        return GlobalDeviceState().lastPumpTime;
    const std::uint64_t start = Core::Clock::StartTicks();
    if (timestampNs >= start)
        return static_cast<std::int64_t>((timestampNs - start) / 1000);
    return -static_cast<std::int64_t>((start - timestampNs) / 1000);
}

// A case either updates the device state and breaks, or returns for an event that is out of range,
// a repeat or from another gamepad. UpdateActions at the end therefore runs once per accepted
// event and sees the new state. Only mouse motion passes non-zero deltas to it.
void HandleEvent(const Event& event) {
    DeviceState& state = GlobalDeviceState();
    float motionX = 0.0f;
    float motionY = 0.0f;

    switch (event.kind) {
    case EventKind::WindowFocusGained:
        InputFocus = true;
        // Key and button changes made while another window had focus may not have arrived as
        // events, so the whole state is read afresh.
        SampleDevices();
        break;
    case EventKind::WindowFocusLost:
        InputFocus = false;
        StopRumble();
        // Held inputs are cleared because their release may go to another window; the evaluation
        // after the switch then sees them as up. The latches are left as they are.
        state.hold = HoldState{};
        state.physical.keyboard.reset();
        state.physical.mouseButtons = 0;
        ClearGamepad(state);
        InputActivity = false;
        break;
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
        if (event.scancode < 0 || event.scancode >= KeyboardBits)
            return;
        const bool down = event.kind == EventKind::KeyDown;
        const auto scancode = static_cast<std::size_t>(event.scancode);
        if (state.physical.keyboard.test(scancode) == down)
            return; // a repeat, or the release of a key that is not down
        state.physical.keyboard.set(scancode, down);
        InputActivity = true;
        state.lastDevice = KeyboardDevice;
        break;
    }
    case EventKind::MouseMotion:
        if (event.xrel == 0.0f && event.yrel == 0.0f)
            return;
        state.lastDevice = MouseDevice;
        motionX = event.xrel;
        motionY = event.yrel;
        break;
    case EventKind::MouseButtonDown:
    case EventKind::MouseButtonUp: {
        if (event.mouseButton < 1 || event.mouseButton > MouseButtons)
            return;
        // Button 3 gives 1u << 2 = 4; button 32 still fits, as bit 31, because the operand is
        // unsigned.
        const std::uint32_t bit = 1u << (event.mouseButton - 1);
        if (event.kind == EventKind::MouseButtonDown)
            state.physical.mouseButtons |= bit;
        else
            state.physical.mouseButtons &= ~bit;
        InputActivity = true;
        state.lastDevice = MouseDevice;
        break;
    }
    case EventKind::MouseWheel:
        if (event.wheelX != 0.0f || event.wheelY != 0.0f)
            InputActivity = true;
        state.lastDevice = MouseDevice;
        break;
    case EventKind::GamepadAxisMotion: {
        if (!IsOpenGamepad(event.joystickId) || event.gamepadAxis < 0 || event.gamepadAxis >= GamepadAxes)
            return;
        // Activity is tested before and after the new value is stored, so the move back to rest
        // counts too. A trigger going from 9000 to 7000 sets InputActivity here but leaves
        // lastDevice alone, because the second test fails.
        InputActivity = InputActivity || IsAxisActive(event.gamepadAxis);
        state.physical.axes[static_cast<std::size_t>(event.gamepadAxis)] = event.axisValue;
        if (IsAxisActive(event.gamepadAxis)) {
            InputActivity = true;
            state.lastDevice = GamepadDevice;
        }
        break;
    }
    case EventKind::GamepadButtonDown:
    case EventKind::GamepadButtonUp: {
        if (!IsOpenGamepad(event.joystickId) || event.gamepadButton < 0 ||
            event.gamepadButton >= GamepadButtons)
            return;
        const std::uint32_t bit = 1u << event.gamepadButton;
        if (event.kind == EventKind::GamepadButtonDown)
            state.physical.gamepadButtons |= bit;
        else
            state.physical.gamepadButtons &= ~bit;
        InputActivity = true;
        state.lastDevice = GamepadDevice;
        break;
    }
    case EventKind::GamepadAdded:
        // A further gamepad does not displace the open one; the reading is refreshed either way.
        if (state.gamepad == nullptr)
            state.gamepad = Platform::OpenGamepad(event.joystickId);
        CopyGamepadReading(state);
        break;
    case EventKind::GamepadRemoved:
        if (IsOpenGamepad(event.joystickId)) {
            // Rumble stops before the close because StopRumble still needs the handle. The first
            // listed gamepad then takes over, and the reading below replaces the buttons and axes
            // of the removed one; with none left it is all zero.
            StopRumble();
            Platform::CloseGamepad(state.gamepad);
            state.gamepad = nullptr;
            state.gamepad = OpenFirstListedGamepad();
        }
        CopyGamepadReading(state);
        if (state.gamepad == nullptr)
            state.lastDevice = KeyboardDevice;
        break;
    default:
        return;
    }

    UpdateActions(EventTime(event.timestampNs), motionX, motionY);
}

bool IsCancelPress(const Event& event) {
    const DeviceState& state = GlobalDeviceState();
    if (event.kind == EventKind::KeyDown)
        return !event.repeat && event.scancode == EscapeScancode &&
               !state.latchedKeyboard.test(EscapeScancode);
    if (event.kind == EventKind::GamepadButtonDown)
        return event.gamepadButton == CancelButton && IsOpenGamepad(event.joystickId) &&
               (state.latchedGamepad >> CancelButton & 1u) == 0;
    return false;
}

bool IsCancelHeld() {
    const DeviceState& state = GlobalDeviceState();
    const bool escape =
        state.physical.keyboard.test(EscapeScancode) && !state.latchedKeyboard.test(EscapeScancode);
    // Latched bits are removed before the shift: with buttons 0b0110 and latches 0b0010, 0b0100
    // remains, bit 1 is clear and East does not count as held.
    const bool east = (state.physical.gamepadButtons & ~state.latchedGamepad) >> CancelButton & 1u;
    return escape || east;
}

// Latches are not consulted, so a latched input still counts here. InputActivity covers a key
// pressed and released within one pump, which the physical state no longer shows.
bool IsAnyInputActive() {
    const PhysicalInputs& physical = GlobalDeviceState().physical;
    if (InputActivity || physical.keyboard.any() || physical.mouseButtons != 0 ||
        physical.gamepadButtons != 0)
        return true;
    for (int axis = 0; axis < GamepadAxes; ++axis) {
        if (IsAxisActive(axis))
            return true;
    }
    return false;
}

} // namespace Engine::Input
