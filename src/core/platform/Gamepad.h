// Game controllers. Buttons and axes carry SDL3's numbers whatever the SDL underneath; a gamepad is
// named by the instance id of its joystick (-1: none).
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Platform {

using JoystickId = std::int32_t;

enum GamepadButton : int {
    GamepadButtonSouth = 0,
    GamepadButtonEast,
    GamepadButtonWest,
    GamepadButtonNorth,
    GamepadButtonBack,
    GamepadButtonGuide,
    GamepadButtonStart,
    GamepadButtonLeftStick,
    GamepadButtonRightStick,
    GamepadButtonLeftShoulder,
    GamepadButtonRightShoulder,
    GamepadButtonDpadUp,
    GamepadButtonDpadDown,
    GamepadButtonDpadLeft,
    GamepadButtonDpadRight,
    GamepadButtonMisc1,
    GamepadButtonRightPaddle1,
    GamepadButtonLeftPaddle1,
    GamepadButtonRightPaddle2,
    GamepadButtonLeftPaddle2,
    GamepadButtonTouchpad,
    GamepadButtonMisc2,
    GamepadButtonMisc3,
    GamepadButtonMisc4,
    GamepadButtonMisc5,
    GamepadButtonMisc6,
    GamepadButtonCount
};

enum GamepadAxis : int {
    GamepadAxisLeftX = 0,
    GamepadAxisLeftY,
    GamepadAxisRightX,
    GamepadAxisRightY,
    GamepadAxisLeftTrigger,
    GamepadAxisRightTrigger,
    GamepadAxisCount
};

// An open gamepad; only ever handled by pointer.
struct Gamepad;

// The connected joysticks that SDL knows as gamepads, in SDL's order.
std::vector<JoystickId> ListGamepads();
// Opens the gamepad (a second open of the same one gives the same handle); null on failure.
Gamepad* OpenGamepad(JoystickId id);
void CloseGamepad(Gamepad* gamepad);
JoystickId GamepadId(Gamepad* gamepad);

// False (or 0) for a button or axis out of range or one the platform does not report.
bool GamepadButtonDown(Gamepad* gamepad, int button);
std::int16_t GamepadAxisValue(Gamepad* gamepad, int axis);

// Rumble of the low- and high-frequency motors for the duration; 0, 0 stops it. False when the
// gamepad cannot rumble.
bool RumbleGamepad(Gamepad* gamepad, std::uint16_t low, std::uint16_t high, std::uint32_t durationMs);

// The names SDL uses for buttons and axes in mapping strings ("a", "dpup", "lefttrigger" ...);
// null out of range.
const char* GamepadButtonName(int button);
const char* GamepadAxisName(int axis);

} // namespace Engine::Platform
