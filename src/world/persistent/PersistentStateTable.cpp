/*
 * Holds the one save table and tells, for a game, where the extended entries start and how many
 * entries are in use.
 */
#include "world/persistent/PersistentStateTable.h"

#include <algorithm>

namespace Engine::World::PersistentState {

SaveTable& Table() {
    static SaveTable table;
    return table;
}

std::size_t ExtendedTableOffset(int game) {
    return game == 0 ? 0 : LaterExtendedOffset;
}

std::uint64_t ExtendedTableLimit(int game) {
    return game == 0 ? FirstGameExtendedLimit : ExtendedLimit;
}

// A count36 of 1500 gives 1000 in the first game and 100 in later ones.
std::uint64_t UsedExtendedEntries(const SaveTable& table, int game) {
    return std::min(table.count36, ExtendedTableLimit(game));
}

std::uint64_t UsedPlainEntries(const SaveTable& table, int game) {
    return game == 0 ? 0 : std::min(table.count12, PlainLimit);
}

} // namespace Engine::World::PersistentState
