// The input state's few calls into the platform: the one open gamepad, rumble, and the keyboard and
// mouse state. Everything the input code asks of SDL goes through here.
#pragma once

#include <bitset>
#include <cstdint>

namespace Engine::Input::Devices {

// An open gamepad; opaque outside this file.
struct Gamepad;

// The first gamepad in the platform's list, opened; null when there is none.
Gamepad* OpenFirstGamepad();
// The gamepad of a joystick instance id, opened; null when it cannot be opened.
Gamepad* OpenGamepad(std::int32_t joystickId);
void CloseGamepad(Gamepad* gamepad);
// The joystick instance id of an open gamepad.
std::int32_t GamepadId(Gamepad* gamepad);
// Button 0..25 and axis 0..5 in SDL3 numbering; buttons the platform lacks read as up.
bool GamepadButton(Gamepad* gamepad, int button);
std::int16_t GamepadAxis(Gamepad* gamepad, int axis);
// Rumble with the low- and high-frequency strengths for a duration (0 stops it).
void RumbleGamepad(Gamepad* gamepad, std::uint16_t low, std::uint16_t high, std::uint32_t durationMs);

// The physical keyboard, scancode n at bit n.
std::bitset<512> KeyboardState();
// The mouse position in window units and the button mask (bit b - 1 for button b).
std::uint32_t MouseState(float& x, float& y);
// The relative mouse motion since the last call.
void RelativeMouseState(float& x, float& y);
// Relative mouse mode for the main window, when it exists.
void SetRelativeMouseMode(bool on);

// SDL's names: of a scancode ("" when it has none), of a gamepad button or axis (null when none).
const char* ScancodeName(std::uint32_t scancode);
const char* GamepadButtonName(std::uint32_t button);
const char* GamepadAxisName(std::uint32_t axis);

} // namespace Engine::Input::Devices
