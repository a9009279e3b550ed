// The raw state of the three device kinds (keyboard, mouse, one gamepad), rumble, the software pointer
// and the latches that hide inputs held across a context change.
#pragma once

#include "core/platform/Gamepad.h"
#include "input/Bindings.h"
#include "input/Rumble.h"

#include <array>
#include <bitset>
#include <cstdint>

namespace Engine::Input {

inline constexpr int KeyboardBits = 512;
inline constexpr int MouseButtons = 32;   // buttons 1..32 at bits 0..31
inline constexpr int GamepadButtons = 26; // SDL3 numbering, 0..25
inline constexpr int GamepadAxes = 6;     // left x, left y, right x, right y, left trigger, right trigger
inline constexpr std::uint32_t GamepadButtonMask = (1u << GamepadButtons) - 1;

// Sticks have a radial dead zone of 8000 raw units; triggers count as active beyond 8000.
inline constexpr float StickDeadZone = 8000.0f / 32767.0f;
inline constexpr int AxisActiveThreshold = 8000;

struct RumbleMotor {
    std::int32_t stepsLeft = 0;
    std::uint16_t strength = 0;
};

// The first game's stretched hold of action 2 (see StepReplay.h).
struct HoldState {
    float start = 0.0f; // seconds of step time at which the hold window began
    bool active = false;
    bool releaseSeen = false;
    bool heldOut = false;
    bool pressedOut = false;
    bool releasedOut = false;
};

// A physical state that bindings are evaluated on.
struct PhysicalInputs {
    std::bitset<KeyboardBits> keyboard;
    std::uint32_t mouseButtons = 0;
    std::uint32_t gamepadButtons = 0;
    std::array<std::int16_t, GamepadAxes> axes{};
};

struct PointerPosition {
    float x = 0.0f;
    float y = 0.0f;
};

struct DeviceState {
    // [0] the high-frequency motor, [1] the low-frequency motor.
    std::array<RumbleMotor, 2> rumble{};
    Platform::Gamepad* gamepad = nullptr;
    std::int32_t lastDevice = 0;
    std::uint32_t latchedGamepad = 0;
    std::uint32_t latchedMouse = 0;
    PhysicalInputs physical;
    HoldState hold;
    std::bitset<KeyboardBits> latchedKeyboard;
    std::int64_t lastPumpTime = 0;
    // The relative mouse motion that the last event pump read, in pixels.
    PointerPosition relativeMotion;
    PointerPosition pointer;
};

// The one device state and its flags (main thread only).
DeviceState& GlobalDeviceState();
extern bool InputFocus;       // the window has input focus
extern bool InputActivity;    // key, button, wheel or stick input arrived during the current pump
extern bool InputInitialized; // the pump has initialised the action state once

// Opens the first gamepad the platform lists; null when there is none.
Platform::Gamepad* OpenFirstListedGamepad();

// Reads the whole physical state at once (keyboard, mouse buttons, gamepad); does not evaluate.
void SampleDevices();

struct GamepadReading {
    std::uint32_t buttons = 0;
    std::array<std::int16_t, GamepadAxes> axes{};
};
// All zero without a gamepad.
GamepadReading ReadGamepadState();

// The value 0..1 of one binding on a physical state, with the stick sensitivity.
float BindingValue(const PhysicalInputs& state, const Binding& binding, float sensitivity);
// A trigger beyond 8000, or a stick beyond its dead zone.
bool IsAxisActive(int axis);
bool IsOpenGamepad(std::int32_t joystickId);

// Clamps to the current video size.
void SetPointerPosition(float x, float y);

} // namespace Engine::Input
