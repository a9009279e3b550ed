// Start-up, teardown and the start of each event pump.
#include "input/Input.h"

#include "input/ActionState.h"
#include "input/DeviceState.h"

#include "core/Window.h"
#include "core/platform/Gamepad.h"
#include "core/platform/Mouse.h"

namespace Engine::Input {

void Initialize() {
    ResetActionState();
    DeviceState& state = GlobalDeviceState();
    state.hold = HoldState{};
    state.physical = PhysicalInputs{};
    state.latchedKeyboard.reset();
    state.latchedMouse = 0;
    state.latchedGamepad = 0;
    state.lastDevice = KeyboardDevice;
    // Makes the next BeginPump set up the action state again.
    InputInitialized = false;
    InputActivity = false;
    state.lastPumpTime = 0;
    InputFocus = true;
    StopRumble();
    // A gamepad that is already open is kept, not opened a second time.
    if (state.gamepad == nullptr)
        state.gamepad = OpenFirstListedGamepad();
    state.relativeMotion = PointerPosition{};
    Platform::GetMouseState(state.pointer.x, state.pointer.y);
    if (SDL_Window* window = Platform::MainWindow(); window != nullptr)
        Platform::SetRelativeMouseMode(window, true);
    // Comes last so that the gamepad opened above is part of the sample.
    SampleDevices();
}

void Shutdown() {
    // Must precede the close, as StopRumble sends its stop through the handle.
    StopRumble();
    DeviceState& state = GlobalDeviceState();
    Platform::CloseGamepad(state.gamepad);
    state.gamepad = nullptr;
    ResetActionState();
}

bool GamepadOpened() {
    return GlobalDeviceState().gamepad != nullptr;
}

float PointerX() {
    return GlobalDeviceState().pointer.x;
}
float PointerY() {
    return GlobalDeviceState().pointer.y;
}

void ApplyRelativeMotion(float motionX, float motionY, float sensitivity) {
    DeviceState& state = GlobalDeviceState();
    state.relativeMotion = {motionX, motionY};
    // A sensitivity of 0.44 turns 10 pixels of motion into 14.4 for the pointer, while
    // relativeMotion keeps the unscaled 10.
    const float gain = 1.0f + sensitivity;
    SetPointerPosition(state.pointer.x + gain * motionX, state.pointer.y + gain * motionY);
}

void BeginPump(std::int64_t now) {
    InputActivity = false;
    DeviceState& state = GlobalDeviceState();
    ActionState& actions = GlobalActionState();
    if (!InputInitialized || now < state.lastPumpTime) {
        InputInitialized = true;
        StopRumble();
        ResetActionState();
        state.hold = HoldState{};
        // Evaluates the inputs as they stand now, then empties the history and copies the result
        // to stepBase. The edges are cleared after the copy, so the new baseline carries held
        // states but no presses or releases.
        UpdateActions(now, 0.0f, 0.0f);
        actions.history.Clear();
        actions.stepBase = actions.current;
        actions.stepBase.ClearEdges();
    }
    state.lastPumpTime = now;
    actions.current.ClearEdges();
}

} // namespace Engine::Input
