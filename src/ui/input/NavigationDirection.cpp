/*
 * Maps arrow-key presses and d-pad presses to one shared set of directions, so that callers need
 * not know which device was used. It keeps no state, and releases give no direction.
 */
#include "ui/input/NavigationDirection.h"

namespace Engine::Menu {

std::optional<int> NavigationDirection(const Platform::Event& event) {
    if (event.kind == Platform::EventKind::KeyDown) {
        switch (event.scancode) {
        case ScancodeUp:
            return NavigateUp;
        case ScancodeRight:
            return NavigateRight;
        case ScancodeDown:
            return NavigateDown;
        case ScancodeLeft:
            return NavigateLeft;
        default:
            return std::nullopt;
        }
    }
    // Key codes and button codes are separate number ranges read from different event fields, so
    // the event kind has to be settled before either switch.
    if (event.kind == Platform::EventKind::GamepadButtonDown) {
        switch (event.gamepadButton) {
        case DpadUpButton:
            return NavigateUp;
        case DpadRightButton:
            return NavigateRight;
        case DpadDownButton:
            return NavigateDown;
        case DpadLeftButton:
            return NavigateLeft;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace Engine::Menu
