// The play time that saved games record, kept by the engine clock.
#pragma once

#include <cstdint>

namespace Engine::Saves {

// The clock's play time in whole seconds (0 when negative), as a save header stores it.
std::uint32_t CurrentPlaySeconds();
// Ends every freeze of the game time, then makes the play time count on from the saved seconds.
void RestorePlayTime(std::uint32_t seconds);

} // namespace Engine::Saves
