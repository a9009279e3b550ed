// Game-wide values that only scripts set and the menus and map screen read: the title variant, the
// movie-seen flags and the navigation map's availability.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::AI::Natives {

inline constexpr std::size_t MovieSeenFlagCount = 23;

// The map screen's title uses text 1 of its table after the level name when this is 1 (0 at start).
std::int32_t& TitleVariant();
// Which of the games' movies the player has seen.
std::array<bool, MovieSeenFlagCount>& MovieSeenFlags();
// The game's navigation map is available (true at start); the in-game menu offers "Nav Map" by it.
bool& NavMapAvailable();

} // namespace Engine::AI::Natives
