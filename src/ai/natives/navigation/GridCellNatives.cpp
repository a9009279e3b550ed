// The navigation grids' cells as scripts see them: a cell's value and lock, whether a point lies on a
// grid, the centre of its cell, marking one cell or a rectangle, pushing a point out of blocked cells, and
// the blocked classes. A point off every grid changes nothing and reads 0.
#include "ai/natives/Adapter.h"
#include "ai/natives/navigation/BlockedPushOut.h"
#include "ai/natives/navigation/GridCells.h"
#include "ai/natives/navigation/NavigationNativeRows.h"

#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "navigation/GridResources.h"

#include <algorithm>
#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Math::Vec3;
using NavigationGrids::CellAt;
using NavigationGrids::LocateCell;

// Bit 7 of the value locks the cell, the low seven bits are its class; a locked cell keeps both.
void SetNavigationCell(Vec3 position, std::int32_t value) {
    const CellAt at = LocateCell(position);
    Navigation::CellEntry* entry = at.on ? at.grid->EntryAt(at.column, at.row) : nullptr;
    if (!entry || entry->fixed)
        return;
    entry->fixed = static_cast<std::uint8_t>((value >> 7) & 1);
    entry->value = static_cast<std::uint8_t>(value & 0x7F);
}

std::int32_t GetNavigationCellValue(Vec3 position) {
    const CellAt at = LocateCell(position);
    return at.on ? at.grid->CellValue(at.column, at.row) : 0;
}

std::int32_t IsOnNavigationGrid(Vec3 position) {
    return LocateCell(position).on ? 1 : 0;
}

Vec3 SnapToNavigationCell(Vec3 position) {
    const CellAt at = LocateCell(position);
    return at.grid ? at.grid->CellCentre(at.column, at.row) : position;
}

void MarkNavigationCell(Vec3 position, std::int32_t value) {
    if (Navigation::Grid* grid = Navigation::FindGridAt(position))
        grid->WriteCell(position, static_cast<std::uint8_t>(value));
}

void SetMarkThroughBlocked(std::int32_t on) {
    Navigation::WriteIntoBlockedCells = static_cast<std::uint8_t>(on & 1);
}

// Every cell corner from corner1's cell to corner2's, at corner1's height; nothing is marked when corner1
// is off the grids or the rectangle holds the limit of points or more.
std::int32_t MarkNavigationRectangle(Vec3 corner1, Vec3 corner2, std::int32_t value) {
    const CellAt at = LocateCell(corner1);
    if (!at.on)
        return 0;
    Navigation::Grid* grid = at.grid;
    std::int32_t firstColumn = Navigation::AxisTest(corner1.x, grid->originX, grid->SubColumns()).index;
    std::int32_t lastColumn = Navigation::AxisTest(corner2.x, grid->originX, grid->SubColumns()).index;
    std::int32_t firstRow = Navigation::AxisTest(corner1.y, grid->originY, grid->SubRows()).index;
    std::int32_t lastRow = Navigation::AxisTest(corner2.y, grid->originY, grid->SubRows()).index;
    if (firstColumn > lastColumn)
        std::swap(firstColumn, lastColumn);
    if (corner1.y > corner2.y)
        std::swap(firstRow, lastRow);
    const std::int64_t limit = Core::CurrentGame() == 1 ? 100 : 200;
    const std::int64_t points = (std::int64_t{lastColumn} - firstColumn + 1) *
                                std::max<std::int64_t>(std::int64_t{lastRow} - firstRow + 1, 0);
    if (points >= limit)
        return 0;
    for (std::int32_t column = firstColumn; column <= lastColumn; ++column)
        for (std::int32_t row = firstRow; row <= lastRow; ++row)
            grid->WriteCell({grid->originX + static_cast<float>(column),
                             grid->originY + static_cast<float>(row), corner1.z},
                            static_cast<std::uint8_t>(value));
    return 1;
}

std::int32_t CountNavigationGrids() {
    return static_cast<std::int32_t>(Navigation::LiveGrids.size());
}

Vec3 PushOutOfBlockedCells(float radius, std::int32_t, Vec3 position) {
    Navigation::Grid* grid = Navigation::FindGridAt(position);
    if (!grid)
        return {};
    Navigation::EnsureDefaultBlockedClasses();
    return NavigationGrids::PushOutOfBlocked(*grid, position, radius).value_or(Vec3{});
}

// The declared classes go; the mark-through switch stays as it was.
void ClearBlockedCellClasses() {
    const std::uint8_t markThrough = Navigation::WriteIntoBlockedCells;
    Navigation::ClearBlockedClasses();
    Navigation::WriteIntoBlockedCells = markThrough;
}

void AddBlockedCellClass(std::int32_t cellClass) {
    Navigation::SetBlockedCellClass(static_cast<std::uint8_t>(cellClass));
}

constexpr NativeRow GridCellTable[] = {
    Row<SetNavigationCell, Selection::Reset>(12651),
    Row<GetNavigationCellValue, Selection::Reset>(12652),
    Row<IsOnNavigationGrid, Selection::Reset>(12653),
    Row<SnapToNavigationCell, Selection::Reset>(12655),
    Row<MarkNavigationCell, Selection::Reset>(12656),
    Row<SetMarkThroughBlocked>(12662),
    Row<MarkNavigationRectangle, Selection::Reset>(12666),
    Row<CountNavigationGrids>(12667),
    Row<PushOutOfBlockedCells>(12668),
    Row<ClearBlockedCellClasses>(12670),
    Row<AddBlockedCellClass>(12671),
};

} // namespace

NativeRows NavigationGridRows() {
    return GridCellTable;
}

} // namespace Engine::AI::Natives
