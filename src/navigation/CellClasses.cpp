/*
 * Keeps the blocked classes and the values derived from them, and consults them when a grid cell
 * is written. The class table is the source: the value table grows with each declaration and is
 * rebuilt when a class is removed. Grid::WriteCell stores the new value whole in the later games,
 * while in game 0 it uses neither table and adds a signed step to the cost in the low six bits.
 */
#include "navigation/CellClasses.h"

#include "core/AppState.h"
#include "navigation/Grid.h"

#include <algorithm>

namespace Engine::Navigation {

std::array<std::uint8_t, 256> BlockedClassTable{};
std::array<std::uint8_t, 128> BlockedValueTable{};
std::uint8_t BlockedClassesReady = 0;
std::uint8_t WriteIntoBlockedCells = 0;

void SetBlockedCellClass(std::uint8_t cellClass) {
    BlockedClassTable[cellClass] = 1;
    // The two halves block separately: class 0x12 blocks the values 16..127 through its high half
    // and value 2 through its low half.
    const unsigned high = cellClass & 0x70u;
    const unsigned low = cellClass & 0x0Fu;
    for (unsigned v = 0; v < BlockedValueTable.size(); ++v)
        if ((high != 0 && (v & 0x70u) != 0) || (low != 0 && (v & 0x0Fu) == low))
            BlockedValueTable[v] = 1;
    BlockedClassesReady = 1;
}

void EnsureDefaultBlockedClasses() {
    // One declared class is enough to keep the defaults out.
    if (BlockedClassesReady)
        return;
    SetBlockedCellClass(32);
    if (Core::CurrentGame() == 2) {
        SetBlockedCellClass(7);
        SetBlockedCellClass(4);
    }
}

void UnblockCellClass(std::uint8_t cellClass) {
    if (!BlockedClassTable[cellClass])
        return;
    BlockedClassTable[cellClass] = 0;
    BlockedValueTable.fill(0);
    // Cleared first so that it stays 0 when no class is left; the next EnsureDefaultBlockedClasses
    // then declares the defaults again.
    BlockedClassesReady = 0;
    for (unsigned k = 0; k < BlockedClassTable.size(); ++k)
        if (BlockedClassTable[k])
            SetBlockedCellClass(static_cast<std::uint8_t>(k));
}

void ClearBlockedClasses() {
    BlockedClassTable.fill(0);
    BlockedValueTable.fill(0);
    BlockedClassesReady = 0;
    WriteIntoBlockedCells = 0;
}

void Grid::WriteCell(const Math::Vec3& point, std::uint8_t v) {
    const std::int32_t nx = SubColumns();
    const std::int32_t ny = SubRows();
    const AxisCell ax = AxisTest(point.x, originX, nx);
    const AxisCell ay = AxisTest(point.y, originY, ny);
    if (!ax.inside || !ay.inside || nx <= 0 || ny <= 0 || ax.index >= nx || ay.index >= ny)
        return;
    const int game = Core::CurrentGame();
    if (game != 0)
        EnsureDefaultBlockedClasses();
    CellEntry* entry = EntryAt(ax.index, ay.index);
    if (!entry || entry->fixed)
        return;
    const std::uint8_t cost = entry->value & 0x3F;
    const bool blocked = game == 0 ? cost == 32 : IsBlockedValue(entry->value);
    if (blocked && !WriteIntoBlockedCells)
        return;
    if (game != 0) {
        entry->value = v & 0x7F;
        return;
    }
    const int delta = static_cast<std::int8_t>(v);
    // A cost of 32 gets this far only with WriteIntoBlockedCells set, and may then be lowered but
    // not raised.
    if (cost == 32 && delta > 0)
        return;
    const int updated = std::clamp(static_cast<int>(cost) + delta, 0, 63);
    // The clamp keeps the cost within six bits, so the top two pass through: 0x85 with a step of 3
    // becomes 0x88.
    entry->value = static_cast<std::uint8_t>((entry->value & 0xC0) | updated);
}

} // namespace Engine::Navigation
