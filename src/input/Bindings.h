// The binding map: which keys, mouse buttons, gamepad buttons and stick or trigger directions drive
// each action, its built-in defaults and the queries the evaluation, the controls page and the prompts
// make of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace Engine::Input {

struct KeyboardBinding {
    std::uint32_t scancode = 0;
    bool operator==(const KeyboardBinding&) const = default;
};
struct MouseButtonBinding {
    std::uint8_t button = 0; // 1 left, 2 middle, 3 right, 4 and 5 the extra buttons
    bool operator==(const MouseButtonBinding&) const = default;
};
struct GamepadButtonBinding {
    std::uint32_t button = 0;
    bool operator==(const GamepadButtonBinding&) const = default;
};
struct GamepadAxisBinding {
    std::uint32_t axis = 0;
    bool positive = false;
    bool operator==(const GamepadAxisBinding&) const = default;
};

// The alternative index is part of the value: keyboard 0, mouse 1, gamepad button 2, gamepad axis 3.
using Binding = std::variant<KeyboardBinding, MouseButtonBinding, GamepadButtonBinding, GamepadAxisBinding>;
using BindingList = std::vector<Binding>;
using BindingMap = std::map<std::uint8_t, BindingList>;

// Class flags of the slot queries: 1 the gamepad class, any other value the keyboard class
// (keyboard and mouse bindings).
inline constexpr int KeyboardClass = 0;
inline constexpr int GamepadClass = 1;
bool IsGamepadClass(const Binding& binding);

// A new map holding the default table.
BindingMap DefaultBindings();

// The global map (main thread only). It starts as the defaults.
BindingMap& CurrentBindings();
// Raised at every load of the map and by the controls page at every rewrite.
extern std::uint64_t BindingsGeneration;

// The action's list, or a shared empty list when the action has no entry.
const BindingList& BindingsForAction(std::uint8_t action);
// The position in the action's list of the n-th binding (from 0) of the class; the list's length when
// there are fewer.
std::size_t NthBindingIndex(std::uint8_t action, int classFlag, std::size_t n);
std::optional<Binding> BindingForActionSlot(std::uint8_t action, int classFlag, std::size_t n);
// The first action, in ascending id order, whose list holds an equal binding.
std::optional<std::uint8_t> FindActionForBinding(const Binding& binding);

// The binding for a device text ("keyboard", "mouse", "gamepad_button", "gamepad_axis"), an input code
// and a direction text ("positive", "negative"; axes only); none when a text is unknown or the code out
// of range. Texts compare exactly.
std::optional<Binding> MakeBinding(std::string_view device, std::uint32_t input, std::string_view direction);
// The device text of a binding's alternative.
std::string_view DeviceText(const Binding& binding);

} // namespace Engine::Input
