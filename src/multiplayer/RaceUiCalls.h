// What the script natives ask of the race mode: whether a race is followed (solo races included), the race
// command group of the UI-command native, whether the race is over, and the race page the front end opens
// after a race was left.
#pragma once

#include <cstdint>

namespace Engine::Multiplayer {

// The race hooks are installed: a race runs, networked or solo.
bool RaceTrackerActive();
// The race command group's event `code` in the world of `worldKey` (0 without a current world): a
// section's exit code sets the camera hint request and answers 0; anything else goes to the tracker,
// whose commands are then sent and, while the game runs live, whose announcements are played. Answers the
// script's value.
std::int32_t HandleRaceUiEvent(std::uint32_t code, std::uint32_t worldKey);
// The followed race is over.
bool RaceIsOver();
// While a return to the race pages is pending: clears it and answers the page to open (4 after a solo
// race, 9 after a networked one); -1 when none is pending.
std::int32_t PendingReturnMenu();

} // namespace Engine::Multiplayer
