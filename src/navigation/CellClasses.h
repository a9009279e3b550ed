// Which cell classes block: the classes scripts declared blocked and, derived from them, which of the 128
// cell values count as blocked. Vorthane and Caldreth test sub-cells against the value table; Hollowmere
// uses bit 5 of the value instead (navigation/Grid.h).
//
// Declaring a class c blocks every value v with (c & 0x70 and v & 0x70 both non-zero) or (c & 0x0F
// non-zero and equal to v & 0x0F): class 32 blocks 16..127, class 7 blocks 7, 23, ... 119. Declarations
// only add; unblocking a class derives the value table again from the classes still declared.
//
// The tables are process-wide, survive world loads and are cleared by FlushPendingGrids.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Navigation {

extern std::array<std::uint8_t, 256> BlockedClassTable; // entry c: class c was declared blocked
extern std::array<std::uint8_t, 128> BlockedValueTable; // entry v: value v counts as blocked
extern std::uint8_t BlockedClassesReady;                // the tables hold declared classes
extern std::uint8_t WriteIntoBlockedCells;              // cell writes may change blocked sub-cells

void SetBlockedCellClass(std::uint8_t cellClass);
// The defaults when nothing is declared: class 32, and in Caldreth also 7 and 4.
void EnsureDefaultBlockedClasses();
void UnblockCellClass(std::uint8_t cellClass);
// Both tables and both flags back to zero.
void ClearBlockedClasses();

inline bool IsBlockedValue(std::uint8_t value) {
    return BlockedValueTable[value & 0x7F] != 0;
}

} // namespace Engine::Navigation
