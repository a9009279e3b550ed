// Game-wide values that only scripts set and the menus and map screen read: the title variant and the
// movie-seen flags.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::AI::Natives {

inline constexpr std::size_t MovieSeenFlagCount = 23;

// The map screen's title uses text 1 of its table after the level name when this is 1 (0 at start).
std::int32_t& TitleVariant();
// Which of the games' movies the player has seen.
std::array<bool, MovieSeenFlagCount>& MovieSeenFlags();

} // namespace Engine::AI::Natives
