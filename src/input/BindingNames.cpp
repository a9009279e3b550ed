/*
 * Turns a binding or an action id into the text shown to the player. BindingDisplayName picks a
 * helper by the binding's kind, and the helper takes the name from the platform or from a numbered
 * menu text; brackets and shortening come last. The current game decides some sources: the third
 * has its own long gamepad names, the first its own labels for six actions. No name is kept here,
 * so each call follows the current game.
 */
#include "input/BindingNames.h"

#include "input/InputServices.h"

#include "core/AppState.h"
#include "core/platform/Gamepad.h"
#include "core/platform/Keyboard.h"

#include <array>

namespace Engine::Input {
namespace {

constexpr const char* Missing = "!MISSING!";
constexpr std::size_t BracketedLimit = 15;

// The third game's long gamepad names: "IOD_2_" + number in section "KeysLong".
constexpr std::array<int, 11> LongButtonNumbers = {62, 63, 64, 65, 57, -1, 56, 58, 59, 60, 61};
// Both tables are indexed by axis: axis 0 gives 70 for negative and 71 for positive. Axes 4 and 5
// have the same number in both, so their direction does not change the name.
constexpr std::array<int, 6> LongAxisNegative = {70, 68, 74, 72, 66, 67};
constexpr std::array<int, 6> LongAxisPositive = {71, 69, 75, 73, 66, 67};

bool ThirdGame() {
    return Core::CurrentGame() == 2;
}

std::string Numbered(const char* prefix, int number) {
    return prefix + std::to_string(number);
}

std::string KeyboardName(std::uint32_t scancode) {
    const std::string name = Platform::ScancodeName(static_cast<int>(scancode));
    // A key the platform cannot name gets this general text, so the name does not depend on the
    // platform knowing every scancode.
    if (name.empty())
        return Services::MenuText("P_ControlsMenu", "Keyboard");
    return name;
}

std::string MouseName(int button) {
    // Left 0, right 1, middle 2, the extra buttons 3 and 4.
    const int n = button == 3 ? 1 : button == 2 ? 2 : button - 1;
    return Services::MenuText("Keys", Numbered("IOD_1_", n));
}

std::string GamepadButtonName(std::uint32_t button) {
    // The four D-pad buttons map to texts 48 to 51 in every game, which is why they are tested
    // before the third game's table.
    if (button >= 11 && button <= 14)
        return Services::MenuText("Keys", Numbered("IOD_2_", static_cast<int>(button) + 37));
    // Button 5 has no long name (-1 in the table) and falls through to the platform's name.
    if (ThirdGame() && button <= 10 && button != 5)
        return Services::MenuText("KeysLong", Numbered("IOD_2_", LongButtonNumbers[button]));
    const char* name = button <= 25 ? Platform::GamepadButtonName(static_cast<int>(button)) : nullptr;
    return name != nullptr ? name : Missing;
}

std::string GamepadAxisName(const GamepadAxisBinding& axis) {
    // The long names get no sign, as the number already depends on the direction. The names below
    // gain " +" or " -", even when the name is missing.
    if (ThirdGame() && axis.axis <= 5) {
        const int number = axis.positive ? LongAxisPositive[axis.axis] : LongAxisNegative[axis.axis];
        return Services::MenuText("KeysLong", Numbered("IOD_2_", number));
    }
    const char* name = axis.axis <= 5 ? Platform::GamepadAxisName(static_cast<int>(axis.axis)) : nullptr;
    return std::string(name != nullptr ? name : Missing) + (axis.positive ? " +" : " -");
}

} // namespace

std::string BindingDisplayName(const Binding& binding, bool plain) {
    std::string name;
    switch (binding.index()) {
    case 0:
        name = KeyboardName(std::get<KeyboardBinding>(binding).scancode);
        break;
    case 1:
        name = MouseName(std::get<MouseButtonBinding>(binding).button);
        break;
    case 2:
        name = GamepadButtonName(std::get<GamepadButtonBinding>(binding).button);
        break;
    default:
        name = GamepadAxisName(std::get<GamepadAxisBinding>(binding));
        break;
    }
    if (plain)
        return name;
    std::string bracketed = "[" + name + "]";
    // "[Keypad Decimal]" has 16 bytes, so its first 12 are kept and it becomes "[Keypad Deci..]",
    // exactly 15.
    if (bracketed.size() > BracketedLimit)
        bracketed = bracketed.substr(0, BracketedLimit - 3) + "..]";
    return bracketed;
}

std::string ActionLabel(std::uint8_t action) {
    // Action 12 reads "Controls.MenuUp" in the first game and "Action_12" in the others. Ids
    // without a case leave the switch and use the numbered text too.
    if (Core::CurrentGame() == 0) {
        switch (action) {
        case 8:
            return Services::EngineText("Controls.Select");
        case 9:
            return Services::EngineText("Controls.Start");
        case 12:
            return Services::EngineText("Controls.MenuUp");
        case 13:
            return Services::EngineText("Controls.MenuRight");
        case 14:
            return Services::EngineText("Controls.MenuDown");
        case 15:
            return Services::EngineText("Controls.MenuLeft");
        default:
            break;
        }
    }
    return Services::MenuText("Actions", Numbered("Action_", action));
}

} // namespace Engine::Input
