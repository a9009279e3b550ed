// What the scripts' UI commands ask of the race mode: whether a race tracker is active (solo races
// included), the race group's commands, whether the race is over, and the menu that the return to the front
// end opens while a race return is pending. Until the race tracker exists no race is active: every call
// answers idle.
#pragma once

#include <cstdint>

namespace Engine::Multiplayer {

// The tracker is active (race hooks set, solo races included).
bool RaceTrackerActive();
// One command of the race group for the current world's key; the answer the script reads.
std::int32_t HandleRaceUiEvent(std::uint32_t code, std::uint32_t worldKey);
// The tracked race is over.
bool RaceIsOver();
// The menu the front-end return opens while a race return is pending (4 solo, else 9); -1 when none.
std::int32_t PendingReturnMenu();

} // namespace Engine::Multiplayer
