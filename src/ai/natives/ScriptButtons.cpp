/*
 * Turns a script's button number into an input action and reports whether that action was pressed,
 * consulting the suppression hook only after a press was found.
 */
#include "ai/natives/ScriptButtons.h"

#include "ai/hooks/ScriptHooks.h"
#include "core/AppState.h"
#include "input/ActionQueries.h"

#include <array>

namespace Engine::AI::Natives {
namespace {

constexpr std::array<std::uint8_t, 16> ButtonActions{0, 1, 2, 3, 6, 7, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

std::int32_t ScriptButtonAction(std::uint32_t button) {
    // Button 33 wraps to 1, while 16 to 31 survive the mask and fall past the map to -1.
    button &= 31u;
    return button < ButtonActions.size() ? ButtonActions[button] : -1;
}

bool ButtonPressedForScript(std::int32_t player, std::uint32_t button) {
    const std::int32_t action = ScriptButtonAction(button);
    if (player != 0 || action < 0 || !Input::WasActionPressed(static_cast<std::size_t>(action)))
        return false;
    return !(Core::CurrentGame() == 2 && Hooks::SuppressInput(2, action));
}

} // namespace Engine::AI::Natives
