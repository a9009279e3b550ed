/*
 * Tracks one held up or down control as a small state machine. Feed starts, replaces or ends the
 * hold from input events, and Tick, called once per update, turns the running hold into repeat
 * steps. The two share the held flag and the timer: a press arms the timer, and Tick does nothing
 * while no hold is active.
 */
#include "ui/widgets/HeldDirection.h"

#include "ui/input/InputTranslation.h"
#include "ui/input/NavigationDirection.h"

#include <algorithm>
#include <cmath>

namespace Engine::UI {
namespace {

using Platform::EventKind;

constexpr auto HeldKeyboard = static_cast<std::uint32_t>(InputDeviceKind::Keyboard);
constexpr auto HeldGamepad = static_cast<std::uint32_t>(InputDeviceKind::Gamepad);

bool IsUpOrDownKey(int scancode) {
    return scancode == Menu::ScancodeUp || scancode == Menu::ScancodeDown;
}

bool IsUpOrDownButton(int button) {
    return button == Menu::DpadUpButton || button == Menu::DpadDownButton;
}

} // namespace

bool HeldDirection::Feed(const Platform::Event& event, bool allowStart) {
    const bool keyDown = event.kind == EventKind::KeyDown;
    const bool keyUp = event.kind == EventKind::KeyUp;
    const bool buttonDown = event.kind == EventKind::GamepadButtonDown;
    const bool buttonUp = event.kind == EventKind::GamepadButtonUp;

    if ((keyDown && (event.scancode == Menu::ScancodeLeft || event.scancode == Menu::ScancodeRight)) ||
        (buttonDown &&
         (event.gamepadButton == Menu::DpadLeftButton || event.gamepadButton == Menu::DpadRightButton))) {
        held = 0;
        return false;
    }
    const bool key = (keyDown || keyUp) && IsUpOrDownKey(event.scancode);
    const bool button = (buttonDown || buttonUp) && IsUpOrDownButton(event.gamepadButton);
    if (!key && !button)
        return false;
    // Keyboard auto-repeat is sorted out before the press branch; there it would rearm the timer
    // each time, and repeats arriving faster than the delay would keep Tick from ever giving a
    // step.
    if (keyDown && event.repeat)
        return allowStart || held != 0;

    const std::uint32_t eventDevice = key ? HeldKeyboard : HeldGamepad;
    const std::uint32_t eventCode =
        static_cast<std::uint32_t>(key ? event.scancode : event.gamepadButton);
    const std::uint32_t eventSource = key ? 0u : static_cast<std::uint32_t>(event.joystickId);
    if (keyDown || buttonDown) {
        // A press that may not start a hold leaves one already running untouched.
        if (!allowStart)
            return false;
        // A newer press takes over the record, so releasing the earlier control no longer matches
        // below and the new hold goes on.
        held = 1;
        device = eventDevice;
        code = eventCode;
        sourceId = eventSource;
        pressed = 1;
        const bool up = key ? event.scancode == Menu::ScancodeUp : event.gamepadButton == Menu::DpadUpButton;
        direction = up ? 0u : 2u;
        repeatTimer = FirstRepeatDelay;
        return false;
    }
    if (held != 0 && device == eventDevice && code == eventCode && sourceId == eventSource) {
        held = 0;
        return true;
    }
    return false;
}

bool HeldDirection::Tick(double realElapsed) {
    if (held == 0)
        return false;
    // Negative elapsed time counts as 0 and cannot lengthen the wait.
    repeatTimer -= std::max(realElapsed, 0.0);
    if (repeatTimer > 0.0)
        return false;
    // Adds just enough whole periods to get above 0. With 0.1 s left and 0.7 s elapsed the timer
    // is at -0.6; floor(0.6 / 0.25) + 1 = 3 periods bring it to 0.15. At exactly 0 one period is
    // added.
    repeatTimer += RepeatPeriod * (std::floor(-repeatTimer / RepeatPeriod) + 1.0);
    // Written as a negation so that a NaN timer is reset as well as one that rounding left at 0.
    if (!(repeatTimer > 0.0))
        repeatTimer = RepeatPeriod;
    return true;
}

} // namespace Engine::UI
