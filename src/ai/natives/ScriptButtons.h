// The scripts' button numbers: 0 to 15 name input actions through a fixed map (4 and 5 swap with 6 and
// 7); a number with bit 4 set names none.
#pragma once

#include <cstdint>

namespace Engine::AI::Natives {

// The action of a script button (masked to its low five bits), or -1 for none.
std::int32_t ScriptButtonAction(std::uint32_t button);

// True when player is 0 and the button's action was pressed in this step; in the third game the
// debug-shortcut hook may read it as not pressed.
bool ButtonPressedForScript(std::int32_t player, std::uint32_t button);

// The media triggers' name for the same query.
inline bool ButtonPressed(std::int32_t pad, std::uint32_t code) {
    return ButtonPressedForScript(pad, code);
}

} // namespace Engine::AI::Natives
