// The save and load natives: capture the game state (6500), write a save slot (6501), load one (6502)
// and apply the loaded save (6503), in every game, on the operations of profiles/SaveSlots.h.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::Saves {

AI::Natives::NativeRows NativeRows();

} // namespace Engine::Saves
