// How the interactive widgets read input events: the one activation input (the left mouse button, the
// gamepad's South button, Return, Space and keypad Enter), and mouse-wheel motion, which may come in
// fractions of a step, as whole scroll steps. Pure functions; the scroll remainder belongs to the widget.
#pragma once

#include "core/platform/Events.h"

#include <cstdint>

namespace Engine::UI {

enum class InputDeviceKind : std::uint32_t {
    Mouse = 0,
    Keyboard = 1,
    Gamepad = 2,
};

// A widget arms itself on a press inside it with (device, code, sourceId) and fires on the next release
// of the same three values.
struct ConfirmInput {
    InputDeviceKind device = InputDeviceKind::Mouse;
    std::uint32_t code = 0;     // 1 the left mouse button, the scancode of a key, 0 the South button
    std::uint32_t sourceId = 0; // the gamepad's joystick id; 0 for the mouse and the keyboard
    std::uint8_t pressed = 0;   // a press, not a release
    std::uint8_t doubleClick = 0; // the mouse's click count is above 1
    std::uint8_t reserved = 0;
    std::uint8_t valid = 0; // 0: the event is no activation input and the other fields mean nothing

    bool SameControl(const ConfirmInput& other) const {
        return device == other.device && code == other.code && sourceId == other.sourceId;
    }
};

inline constexpr int ScancodeReturn = 40;
inline constexpr int ScancodeSpace = 44;
inline constexpr int ScancodeKeypadEnter = 88;
inline constexpr int LeftMouseButton = 1;
inline constexpr int SouthButton = 0;

// The activation input of a mouse-button, gamepad-button or key event (a key repeat is none).
ConfirmInput TranslateInputEvent(const Platform::Event& event);

// Whole steps of a wheel event (positive away from the user in SDL's normal direction): the amount is
// negated for a flipped wheel; a change of direction drops the remainder; the whole part (truncated
// toward zero) is returned and the fraction stays in `remainder` with its sign. 0 for other events.
int ScrollAccumulate(float& remainder, const Platform::Event& wheel);

} // namespace Engine::UI
