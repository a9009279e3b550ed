// Saved-game entries as the load and save pages list them, per game: dates and times, descriptions
// (some with line breaks) and, in the first game, completion percentages.
//
//   std::vector<Engine::UI::SavedGameEntry> saves = SavedGameEntries(0, 7);
#pragma once

#include "ui/widgets/SavedGameListRow.h"

#include <vector>

namespace Karnwick::Testing {

// `count` entries of the game: entry i is dated "2026-01-<i+1> 12:<i>" and described "Save <i>", every
// third description with a line break ("Save <i>\nChapter <i>"); the first game's entries have the
// percentage 10 x i (capped at 100), the others none.
std::vector<Engine::UI::SavedGameEntry> SavedGameEntries(int game, int count);

} // namespace Karnwick::Testing
