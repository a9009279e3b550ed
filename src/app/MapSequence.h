// The level-transition map sequence: the map screen's marker movies ("NavMap%02d.bik") played one after
// another, the last one held with the level's title, the caption, the player's level marker and the
// current map's path crosses over it as screen texts. The map screen record and its close are the
// ground's (core/NavMap.h); this is the per-frame work above it. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Engine::Core::NavMap {

// The screen texts come from this string table.
inline constexpr std::uint32_t MapTextTable = 0x7E0000AA;

// Called by the frame while the map screen is open: advances the movies, puts the level's texts up over
// the last map once, runs the screen-text groups; an empty marker list closes the map screen.
void Update();
// The name of the world that holds the player object; empty without a player.
std::string PlayerWorldName();
// The level's title, " - " and the chapter's line, with its shadow, in the title group.
void ShowLevelTitle();
// The level marker of a world name's level number (its first three characters), in the title group;
// nothing for a level without one.
void ShowMarker(std::string_view worldName);
// A path cross of five glyphs around x, y (map fractions, y from the bottom), in the cross group; a glyph
// that finds no free slot is skipped.
void ShowCross(float x, float y);

} // namespace Engine::Core::NavMap
