/*
 * Generates predictable list entries from the index alone, so the same arguments give the same
 * entries; a count of zero or less gives none.
 */
#include "support/SavedGameEntries.h"

#include <algorithm>
#include <cstdio>

namespace Karnwick::Testing {

std::vector<Engine::UI::SavedGameEntry> SavedGameEntries(int game, int count) {
    std::vector<Engine::UI::SavedGameEntry> entries;
    for (int i = 0; i < count; ++i) {
        Engine::UI::SavedGameEntry entry;
        char date[40];
        // Days wrap after 28 and minutes after 60, so entry 28 is dated "2026-01-01 12:28".
        std::snprintf(date, sizeof date, "2026-01-%02d 12:%02d", i % 28 + 1, i % 60);
        entry.date = date;
        entry.description = "Save " + std::to_string(i);
        if (i % 3 == 2)
            entry.description += "\nChapter " + std::to_string(i);
        if (game == 0) {
            entry.percentage = static_cast<std::uint16_t>(std::min(100, 10 * i));
            entry.hasPercentage = 1;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace Karnwick::Testing
