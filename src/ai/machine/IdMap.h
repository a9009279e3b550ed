// The id map: one 16-bit slot, kind or type index for every id 0..19005 that the games' compiled scripts
// use (node codes, value-type codes, operator, auxiliary and library ids), and the reverse direction from
// a handler table's slot to its id.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::AI {

inline constexpr std::uint32_t IdMapSize = 19006;
extern std::array<std::uint16_t, IdMapSize> IdMap;

// The map's entry for an id; 0 for ids the map does not hold (19006 and above).
inline std::uint16_t IdMapEntry(std::uint32_t id) {
    return id < IdMapSize ? IdMap[id] : 0;
}

// Handler table numbers (as the fatal report names them) and their sizes.
inline constexpr int OperatorTableNumber = 2;
inline constexpr int LibraryTableNumber = 3;
inline constexpr int AuxiliaryTableNumber = 4;
inline constexpr int OperatorSlotCount = 76;
inline constexpr int AuxiliarySlotCount = 27;

// The operator and auxiliary ids in slot order.
extern const std::array<std::uint16_t, OperatorSlotCount> OperatorIds;
extern const std::array<std::uint16_t, AuxiliarySlotCount> AuxiliaryIds;

// Builds the map; every id not filled holds 0.
void InitIdTables();

// The id of a table's slot; -1 for another table or a slot out of range.
std::int32_t IdOfSlot(int table, std::uint16_t slot);

} // namespace Engine::AI
