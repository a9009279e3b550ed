// The persistent-state save buffer as the save payload carries it whole: the entry tables and their two
// entry counts.
//
// First game: one table of 36-byte entries at offset 0, at most 1000 (36000 bytes). Later games: a table
// of 12-byte plain entries at offset 0, at most 4000 (48000 bytes), then a table of 36-byte extended
// entries at offset 48000, at most 100 (3600 bytes). A table's entries are the first `count` entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::World::PersistentState {

inline constexpr std::size_t TableBytes = 51600;
inline constexpr std::size_t ExtendedEntryBytes = 36;
inline constexpr std::size_t PlainEntryBytes = 12;
inline constexpr std::uint64_t FirstGameExtendedLimit = 1000;
inline constexpr std::uint64_t PlainLimit = 4000;
inline constexpr std::uint64_t ExtendedLimit = 100;
inline constexpr std::size_t LaterExtendedOffset = 48000;

struct SaveTable {
    std::array<std::uint8_t, TableBytes> records{};
    std::uint64_t count12 = 0; // plain entries (later games)
    std::uint64_t count36 = 0; // extended entries
};

SaveTable& Table();

// Where a game keeps its extended table, how many entries it may hold, and the used count of each table
// as far as it can be trusted: a count read from a save file above its table's limit counts as the limit.
std::size_t ExtendedTableOffset(int game);
std::uint64_t ExtendedTableLimit(int game);
std::uint64_t UsedExtendedEntries(const SaveTable& table, int game);
std::uint64_t UsedPlainEntries(const SaveTable& table, int game);

} // namespace Engine::World::PersistentState
