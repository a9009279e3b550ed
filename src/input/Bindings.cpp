#include "input/Bindings.h"

namespace Engine::Input {
namespace {

KeyboardBinding Key(std::uint32_t scancode) {
    return KeyboardBinding{scancode};
}
MouseButtonBinding Mouse(std::uint8_t button) {
    return MouseButtonBinding{button};
}
GamepadButtonBinding Button(std::uint32_t button) {
    return GamepadButtonBinding{button};
}
GamepadAxisBinding Axis(std::uint32_t axis, bool positive) {
    return GamepadAxisBinding{axis, positive};
}

const BindingList& EmptyList() {
    static const BindingList empty;
    return empty;
}

} // namespace

std::uint64_t BindingsGeneration = 0;

bool IsGamepadClass(const Binding& binding) {
    return std::holds_alternative<GamepadButtonBinding>(binding) ||
           std::holds_alternative<GamepadAxisBinding>(binding);
}

BindingMap DefaultBindings() {
    return BindingMap{
        {0, {Key(44), Key(228), Button(0)}},      // Space, Right Ctrl, South
        {1, {Key(6), Key(89), Button(1)}},        // C, Keypad 1, East
        {2, {Mouse(1), Button(2)}},               // left button, West
        {3, {Key(8), Mouse(2), Button(3)}},       // E, middle button, North
        {4, {Key(20), Key(77), Button(9)}},       // Q, End, left shoulder
        {5, {Key(9), Key(76), Button(10)}},       // F, Delete, right shoulder
        {6, {Key(21), Key(229), Axis(4, true)}},  // R, Right Shift, left trigger
        {7, {Mouse(3), Axis(5, true)}},           // right button, right trigger
        {8, {Key(43), Button(4)}},                // Tab, Back
        {9, {Key(41), Button(6)}},                // Escape, Start
        {10, {Key(27), Button(8)}},               // X, right stick
        {12, {Button(11)}},                       // D-pad up
        {13, {Button(14)}},                       // D-pad right
        {14, {Button(12)}},                       // D-pad down
        {15, {Button(13)}},                       // D-pad left
        {37, {Key(4), Key(80), Axis(0, false)}},  // A, Left, left stick left
        {38, {Key(7), Key(79), Axis(0, true)}},   // D, Right, left stick right
        {39, {Key(26), Key(82), Axis(1, false)}}, // W, Up, left stick up
        {40, {Key(22), Key(81), Axis(1, true)}},  // S, Down, left stick down
        {41, {Axis(2, false)}},                   // right stick left
        {42, {Axis(2, true)}},                    // right stick right
        {43, {Axis(3, false)}},                   // right stick up
        {44, {Axis(3, true)}},                    // right stick down
        {45, {Key(225), Key(220), Button(7)}},    // Left Shift, Keypad Decimal, left stick
    };
}

BindingMap& CurrentBindings() {
    static BindingMap map = DefaultBindings();
    return map;
}

const BindingList& BindingsForAction(std::uint8_t action) {
    const BindingMap& map = CurrentBindings();
    const auto found = map.find(action);
    return found == map.end() ? EmptyList() : found->second;
}

std::size_t NthBindingIndex(std::uint8_t action, int classFlag, std::size_t n) {
    const BindingList& list = BindingsForAction(action);
    const bool wantGamepad = classFlag == GamepadClass;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (IsGamepadClass(list[i]) != wantGamepad)
            continue;
        if (n == 0)
            return i;
        --n;
    }
    return list.size();
}

std::optional<Binding> BindingForActionSlot(std::uint8_t action, int classFlag, std::size_t n) {
    const BindingList& list = BindingsForAction(action);
    const std::size_t index = NthBindingIndex(action, classFlag, n);
    if (index >= list.size())
        return std::nullopt;
    return list[index];
}

std::optional<std::uint8_t> FindActionForBinding(const Binding& binding) {
    for (const auto& [action, list] : CurrentBindings()) {
        for (const Binding& candidate : list) {
            if (candidate == binding)
                return action;
        }
    }
    return std::nullopt;
}

std::optional<Binding> MakeBinding(std::string_view device, std::uint32_t input, std::string_view direction) {
    if (device == "keyboard") {
        if (input >= 1 && input <= 511)
            return Key(input);
    } else if (device == "mouse") {
        if (input >= 1 && input <= 32)
            return Mouse(static_cast<std::uint8_t>(input));
    } else if (device == "gamepad_button") {
        if (input <= 25)
            return Button(input);
    } else if (device == "gamepad_axis") {
        if (input <= 5 && (direction == "positive" || direction == "negative"))
            return Axis(input, direction == "positive");
    }
    return std::nullopt;
}

std::string_view DeviceText(const Binding& binding) {
    switch (binding.index()) {
    case 0:
        return "keyboard";
    case 1:
        return "mouse";
    case 2:
        return "gamepad_button";
    default:
        return "gamepad_axis";
    }
}

} // namespace Engine::Input
