/*
 * Answers point and sub-cell questions about navigation grids: which live grid a point belongs to,
 * which sub-cell it falls in, and whether that sub-cell or its surroundings are blocked. Points go
 * through AxisTest one axis at a time, and areas are cut to the grid by CellSpan. Entry reads
 * treat a missing entry as value 0 or as not blocked, so leaving the grid is not reported as an
 * obstacle. Nothing here changes a grid.
 */
#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "navigation/Grid.h"
#include "navigation/GridResources.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Navigation {
namespace {

// Half the diagonal of a sub-cell, a shade below the nearest float to sqrt(0.5).
const float HalfDiagonal = std::bit_cast<float>(0x3F3504F2u);

bool BlockedClassAt(const Grid& grid, std::int32_t sx, std::int32_t sy) {
    const CellEntry* entry = grid.EntryAt(sx, sy);
    return entry && IsBlockedValue(entry->value);
}

std::uint8_t ValueAt(const Grid& grid, std::int32_t sx, std::int32_t sy) {
    const CellEntry* entry = grid.EntryAt(sx, sy);
    return entry ? entry->value : 0;
}

} // namespace

AxisCell AxisTest(float c, float origin, std::int32_t n) {
    if (n <= 0 || std::isnan(c) || c < origin)
        return {false, 0};
    // Added in double, so that a large origin does not round the far edge. The edge itself is
    // inside: origin 10 and n 4 give 14.0 index 4, one past the last sub-cell, which callers must
    // clamp or reject.
    if (static_cast<double>(c) > static_cast<double>(origin) + n)
        return {false, n - 1};
    return {true, static_cast<std::int32_t>(static_cast<double>(c) - static_cast<double>(origin))};
}

CellRange CellSpan(double low, double high, std::int32_t count) {
    if (count <= 0 || low > high || high < 0 || low >= count)
        return {0, 0};
    const std::int32_t first = low > 0 ? static_cast<std::int32_t>(low) : 0;
    // high is inclusive, and comparing before the cast keeps huge values out of it. Low 7 and high
    // 12 on 10 sub-cells give [7, 10).
    const std::int32_t end = high < count - 1 ? static_cast<std::int32_t>(high) + 1 : count;
    return {first, end};
}

Grid* FindGridAt(const Math::Vec3& point) {
    if (LiveGrids.empty())
        return nullptr;
    const bool firstGame = Core::CurrentGame() == 0;
    Grid* best = nullptr;
    float bestA = 0.0f;
    float bestB = 0.0f;
    for (Grid* grid : LiveGrids) {
        if (!AxisTest(point.x, grid->originX, grid->SubColumns()).inside ||
            !AxisTest(point.y, grid->originY, grid->SubRows()).inside)
            continue;
        const float a = std::fabs(point.z - grid->level);
        // The reference point lies 25 units per cell from the origin, which is the grid's centre
        // when the subdivision is 50.
        const float cx = grid->originX + 25.0f * static_cast<float>(grid->width);
        const float cy = grid->originY + 25.0f * static_cast<float>(grid->height);
        float b = (point.x - cx) * (point.x - cx) + (point.y - cy) * (point.y - cy);
        if (!firstGame) {
            const float w = static_cast<float>(grid->width);
            const float h = static_cast<float>(grid->height);
            // Scales the squared distance by the grid's size, so large and small grids compare
            // fairly. A 4 by 3 grid divides by 156.25 * 25 = 3906.25, so a point 62.5 units away
            // gets 1.
            b /= 156.25f * (w * w + h * h);
        }
        bool better = false;
        if (!best)
            better = true;
        else if (firstGame)
            better = a < bestA || (a == bestA && b < bestB);
        else if (std::fabs(bestA - a) < 0.01f)
            better = b < bestB;
        else
            better = a < bestA;
        if (better) {
            best = grid;
            bestA = a;
            bestB = b;
        }
    }
    return best ? best : LiveGrids.front();
}

bool Grid::CellOf(const Math::Vec3& point, std::int32_t& sx, std::int32_t& sy) const {
    const AxisCell ax = AxisTest(point.x, originX, SubColumns());
    const AxisCell ay = AxisTest(point.y, originY, SubRows());
    // Written even when the result is false; ClampedCellOf relies on these edge indices for points
    // outside.
    sx = ax.index;
    sy = ay.index;
    return ax.inside && ay.inside;
}

std::uint64_t Grid::ClampedCellOf(const Math::Vec3& point) const {
    const std::int32_t nx = SubColumns();
    const std::int32_t ny = SubRows();
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    if (CellOf(point, sx, sy) && nx > 0 && ny > 0) {
        // Brings index n, from a point exactly on the far edge, back to n - 1.
        sx = std::min(std::max(sx, 0), nx - 1);
        sy = std::min(std::max(sy, 0), ny - 1);
    }
    return PackCell(sx, sy);
}

std::int32_t Grid::CellValue(std::int32_t sx, std::int32_t sy) const {
    return ValueAt(*this, sx, sy) & 0x3F;
}

CellInfoRecord Grid::CellInfo(std::uint64_t packed) const {
    const std::uint8_t value = ValueAt(*this, CellX(packed), CellY(packed));
    // Value 0x2C gives cost 44, blocked 1 and middle bits 1; the cost keeps the blocked bit.
    return {static_cast<std::uint32_t>(value & 0x3F), static_cast<std::uint8_t>((value >> 5) & 1),
            static_cast<std::uint8_t>((value & 0x0C) != 0)};
}

bool Grid::IsBlockedClass(std::int32_t sx, std::int32_t sy) const {
    return BlockedClassAt(*this, sx, sy);
}

bool Grid::IsBlocked(std::uint64_t packed) const {
    if (Core::CurrentGame() == 0)
        return (ValueAt(*this, CellX(packed), CellY(packed)) & 0x20) != 0;
    return BlockedClassAt(*this, CellX(packed), CellY(packed));
}

bool Grid::IsBlockedWithin(std::uint64_t packed, float radius) const {
    // The first game ignores the radius.
    if (Core::CurrentGame() == 0)
        return (ValueAt(*this, CellX(packed), CellY(packed)) & 0x20) != 0;
    if (radius < 0.5f)
        return BlockedClassAt(*this, CellX(packed), CellY(packed));
    return !IsClear(CellX(packed), CellY(packed), radius);
}

bool Grid::IsClear(std::int32_t sx, std::int32_t sy, float radius) const {
    if (radius <= 0.5f)
        return !BlockedClassAt(*this, sx, sy);
    // Radius 1.5 gives reach 2, a 5 by 5 block before it is cut to the grid.
    const double reach = std::floor(static_cast<double>(radius) - 0.5) + 1.0;
    const CellRange columns = CellSpan(sx - reach, sx + reach, SubColumns());
    const CellRange rows = CellSpan(sy - reach, sy + reach, SubRows());
    for (std::int32_t i = columns.first; i < columns.end; ++i) {
        const float di = static_cast<float>(static_cast<std::int64_t>(i) - sx);
        for (std::int32_t j = rows.first; j < rows.end; ++j) {
            const float dj = static_cast<float>(static_cast<std::int64_t>(j) - sy);
            // Measures to a circle around each sub-cell, not to its square. With radius 1.5,
            // offset (2, 0) gives about 1.29 and is tested, while (2, 1) gives about 1.53 and is
            // skipped.
            if (std::sqrt(di * di + dj * dj) - HalfDiagonal > radius)
                continue;
            if (BlockedClassAt(*this, i, j))
                return false;
        }
    }
    return true;
}

} // namespace Engine::Navigation
