/*
 * Reduces platform events to the two things widgets act on, an activation press or release and
 * whole scroll steps. Activation events pass a filter for their device and are marked valid at the
 * end, so a rejected event returns a default record with valid 0. Scrolling keeps its state in the
 * caller's remainder.
 */
#include "ui/input/InputTranslation.h"

#include <cmath>

namespace Engine::UI {

using Platform::EventKind;

ConfirmInput TranslateInputEvent(const Platform::Event& event) {
    ConfirmInput input;
    switch (event.kind) {
    case EventKind::MouseButtonDown:
    case EventKind::MouseButtonUp:
        if (event.mouseButton != LeftMouseButton)
            return {};
        input.device = InputDeviceKind::Mouse;
        input.code = LeftMouseButton;
        input.pressed = event.kind == EventKind::MouseButtonDown;
        input.doubleClick = event.clicks >= 2;
        break;
    case EventKind::GamepadButtonDown:
    case EventKind::GamepadButtonUp:
        if (event.gamepadButton != SouthButton)
            return {};
        input.device = InputDeviceKind::Gamepad;
        input.code = SouthButton;
        input.sourceId = static_cast<std::uint32_t>(event.joystickId);
        input.pressed = event.kind == EventKind::GamepadButtonDown;
        break;
    case EventKind::KeyDown:
    case EventKind::KeyUp:
        // Repeats are dropped so that a held key gives one press until its release.
        if (event.repeat ||
            (event.scancode != ScancodeReturn && event.scancode != ScancodeSpace &&
             event.scancode != ScancodeKeypadEnter))
            return {};
        input.device = InputDeviceKind::Keyboard;
        input.code = static_cast<std::uint32_t>(event.scancode);
        input.pressed = event.kind == EventKind::KeyDown;
        break;
    default:
        return {};
    }
    input.valid = 1;
    return input;
}

int ScrollAccumulate(float& remainder, const Platform::Event& wheel) {
    if (wheel.kind != EventKind::MouseWheel)
        return 0;
    const float amount = wheel.wheelFlipped ? -wheel.wheelY : wheel.wheelY;
    // The product is negative only for opposite signs, so a zero amount keeps the remainder.
    if (remainder * amount < 0.0f)
        remainder = 0.0f;
    remainder += amount;
    // A remainder of 0.75 plus 0.5 is 1.25: one step is returned and 0.25 stays; -1.25 gives -1
    // and leaves -0.25.
    const float steps = std::trunc(remainder);
    remainder -= steps;
    return static_cast<int>(steps);
}

} // namespace Engine::UI
