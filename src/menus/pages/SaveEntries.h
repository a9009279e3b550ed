// What the load and save pages list: the active profile's saved games newest first, their rows (date,
// location text, the first game's completion percent) and their savepoint pictures.
#pragma once

#include "profiles/SaveFiles.h"
#include "ui/widgets/SavedGameListRow.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Menu {

// a was saved later than b (year down to millisecond).
bool IsNewerSave(const Saves::SaveEntry& a, const Saves::SaveEntry& b);
// The active profile's saves newest first (equal times keep the scan's ascending ordinals); empty while
// no profile is active.
void ReloadSaveEntries(std::vector<Saves::SaveEntry>& entries);

// The first game's completion percent by savepoint number 0..41.
extern const std::array<std::uint16_t, 42> SavepointCompletion;
// The savepoint number of a savepoint id: ids 1 and 2 share number 1, a higher id s is s - 1.
int SavepointNumber(std::int32_t savepointId);
// The second game's savepoint picture key; none for an id without a picture.
std::optional<std::uint32_t> SavepointImageKey(std::int32_t savepointId);

// "MM/DD/YYYY hh:mm".
std::string SaveDateText(const Saves::SaveEntry& entry);
// The location text of a listed save, from the loader's string tables; empty without a loader.
std::string SaveLocationText(const Resource::GameResourceLoader* loader, const Saves::SaveEntry& entry);
// The save page's location line: where the player stands (the location of the save last written or
// loaded); empty when unknown or without a loader.
std::string CurrentLocationText(const Resource::GameResourceLoader* loader);
// One row per entry, in entry order.
std::vector<UI::SavedGameEntry> BuildSavedGameRows(const Resource::GameResourceLoader* loader,
                                                   const std::vector<Saves::SaveEntry>& entries);

} // namespace Engine::Menu
