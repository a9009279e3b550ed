// The region number of the level the player object is in: small numbers that group a game's levels for
// the menus (0: none, or no player object).
#pragma once

#include <string_view>

namespace Engine::AI::Natives {

int CurrentLevelRegion();
// The region of a level name (its leading decimal number, and for level 65 the name itself).
int LevelRegionOf(std::string_view levelName);

} // namespace Engine::AI::Natives
