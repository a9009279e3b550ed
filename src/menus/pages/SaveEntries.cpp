/*
 * Turns the active profile's save files into what the save lists show. Entries are scanned and
 * sorted first, then each becomes a row with a date, a location text and, in the first game, a
 * percentage. Rows keep the order of the entries, so a row can be matched back to its entry by
 * position. Location texts come from two string tables, and the current game decides which of them
 * is read and whether escapes are decoded.
 */
#include "menus/pages/SaveEntries.h"

#include "core/AppState.h"
#include "menus/MenuImages.h"
#include "menus/MenuTexts.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveSlots.h"
#include "text/MenuTextEncoding.h"
#include "ui/widgets/Records.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace Engine::Menu {
namespace {

constexpr std::uint32_t SavepointNamesTable = 0x0B004F7D;
constexpr std::uint32_t RegionNamesTable = 0xAC008878;
constexpr std::uint32_t EndingPictureKey = 0xAC00B7D9;
constexpr std::uint32_t FirstSavepointPictureKey = 0xAC004BB7;
constexpr std::uint32_t AlternativeCampaignPictureKey = 0xAC0011EC;
constexpr std::array<std::uint32_t, 5> LateSavepointPictureKeys{0xAC008886, 0xAC008887, 0xAC008888,
                                                                0xAC00A2D1, 0xAC00B273};

// The tuple holds references into e and compares from year down to millisecond, so it must not
// outlive the entry.
auto TimeOf(const Saves::SaveEntry& e) {
    return std::tie(e.year, e.month, e.day, e.hour, e.minute, e.second, e.millisecond);
}

std::string TableText(const Resource::GameResourceLoader* loader, std::uint32_t table, std::int64_t index) {
    // The index arrives as 64 bits and is checked before the narrowing cast; otherwise -1 would
    // turn into entry 0xFFFFFFFF.
    if (!loader || index < 0 || index > 0xFFFFFFFFll)
        return {};
    return TextFromTable(*loader, table, static_cast<std::uint32_t>(index));
}

} // namespace

// Indexed by savepoint number, not by id; neighbouring savepoints may share a value, as numbers 13
// to 16 do with 33.
const std::array<std::uint16_t, 42> SavepointCompletion{
    0,  2,  5,  7,  10, 12, 14, 17, 19, 21, 24, 28, 28, 33, 33, 33, 33, 40, 43, 46, 46,
    50, 52, 55, 57, 60, 62, 65, 65, 69, 71, 75, 75, 79, 81, 83, 83, 90, 90, 93, 95, 98};

bool IsNewerSave(const Saves::SaveEntry& a, const Saves::SaveEntry& b) {
    return TimeOf(a) > TimeOf(b);
}

void ReloadSaveEntries(std::vector<Saves::SaveEntry>& entries) {
    entries.clear();
    if (!Profiles::IsProfileActive())
        return;
    // The folder is read again on every reload, so files deleted or written since the last call
    // are picked up.
    entries = Saves::ScanSaveArchive(Profiles::ActiveSaveFolder());
    std::stable_sort(entries.begin(), entries.end(), IsNewerSave);
}

// Id 2 gives 1 and id 42 gives 41, the last entry of SavepointCompletion. Zero and negative ids
// pass through unchanged, so callers must check the range before indexing.
int SavepointNumber(std::int32_t savepointId) {
    return savepointId > 1 ? savepointId - 1 : savepointId;
}

std::optional<std::uint32_t> SavepointImageKey(std::int32_t s) {
    const Profiles::ProfileLayout& layout = Profiles::CurrentLayout();
    // The layout's ending commands are tested before the numeric ranges, so they win if the values
    // overlap.
    if (s == layout.endingCommands[0] || s == layout.endingCommands[1])
        return EndingPictureKey;
    // The base key lies one below the first picture: s = 1 gives 0xAC004BB8 and s = 46 gives
    // 0xAC004BE5.
    if (s >= 1 && s <= 46)
        return FirstSavepointPictureKey + static_cast<std::uint32_t>(s);
    // These keys are not consecutive, hence the array: 47 picks index 0 and 51 picks index 4.
    if (s >= 47 && s <= 51)
        return LateSavepointPictureKeys[static_cast<std::size_t>(s - 47)];
    // The last resort is offered only if the picture can be found, so the caller gets no key
    // rather than one without an image.
    if (Profiles::CurrentCampaignId() == 1 && PackImage(AlternativeCampaignPictureKey) != nullptr)
        return AlternativeCampaignPictureKey;
    return std::nullopt;
}

std::string SaveDateText(const Saves::SaveEntry& e) {
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u", unsigned{e.month}, unsigned{e.day},
                  unsigned{e.year}, unsigned{e.hour}, unsigned{e.minute});
    return text;
}

std::string SaveLocationText(const Resource::GameResourceLoader* loader, const Saves::SaveEntry& entry) {
    const int game = Core::CurrentGame();
    if (game == 0)
        return TableText(loader, SavepointNamesTable, entry.location);
    // Region names are shifted by one: stage value 0 reads entry 1. The sum is made in 64 bits so
    // the largest value cannot overflow.
    std::string text = TableText(loader, RegionNamesTable, std::int64_t{entry.stageValue} + 1);
    if (game != 1)
        return text;
    // The second game shows the region with the savepoint on a line below; an empty savepoint name
    // adds no blank line.
    const std::string savepoint = TableText(loader, SavepointNamesTable, entry.location);
    if (!savepoint.empty())
        text += "\n" + savepoint;
    return Text::DecodeMenuTextEscapes(text);
}

std::string CurrentLocationText(const Resource::GameResourceLoader* loader) {
    const std::int32_t index = Saves::CurrentLocationIndex;
    if (index < 0)
        return {};
    const int game = Core::CurrentGame();
    // The same index means a region in the third game, where 4 reads entry 5, and a savepoint in
    // the others, where 4 reads entry 4.
    if (game == 2)
        return TableText(loader, RegionNamesTable, std::int64_t{index} + 1);
    std::string text = TableText(loader, SavepointNamesTable, index);
    return game == 1 ? Text::DecodeMenuTextEscapes(text) : text;
}

std::vector<UI::SavedGameEntry> BuildSavedGameRows(const Resource::GameResourceLoader* loader,
                                                   const std::vector<Saves::SaveEntry>& entries) {
    const bool first = Core::CurrentGame() == 0;
    std::vector<UI::SavedGameEntry> rows;
    rows.reserve(entries.size());
    for (const Saves::SaveEntry& entry : entries) {
        UI::SavedGameEntry& row = rows.emplace_back();
        row.date = SaveDateText(entry);
        row.description = SaveLocationText(loader, entry);
        const int n = SavepointNumber(entry.location);
        // A number outside the table, such as 42 from id 43, leaves the row without a percentage.
        if (first && n >= 0 && n < static_cast<int>(SavepointCompletion.size())) {
            row.percentage = SavepointCompletion[static_cast<std::size_t>(n)];
            row.hasPercentage = 1;
        }
    }
    return rows;
}

} // namespace Engine::Menu
