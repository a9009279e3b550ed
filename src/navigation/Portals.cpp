/*
 * Joins two grids by trying pairs of portal cells, one from each grid, and searching the two
 * halves of the route around them. CollectPortalCells supplies the candidates in row order, and
 * JoinThroughPortals walks the pairs, searches the goal half first and gives the start half what
 * is left of the limits. The best joined route so far is the one with the fewest points.
 */
#include "navigation/Portals.h"

namespace Engine::Navigation {

std::vector<std::uint64_t> Grid::CollectPortalCells(bool upper) const {
    const std::uint8_t wanted = upper ? 4 : 2;
    std::vector<std::uint64_t> cells;
    const std::int32_t columns = SubColumns();
    const std::int32_t rows = SubRows();
    for (std::int32_t sy = 0; sy < rows; ++sy)
        for (std::int32_t sx = 0; sx < columns; ++sx) {
            const CellEntry* entry = EntryAt(sx, sy);
            if (!entry || !entry->fixed || (entry->value & 0x0F) != wanted)
                continue;
            cells.push_back(PackCell(sx, sy));
            if (cells.size() == MaxPortalCells)
                return cells;
        }
    return cells;
}

GridPath JoinThroughPortals(Grid& start, Grid& goal, const Math::Vec3& S, const Math::Vec3& G,
                            const Math::Vec3& V, const GridPathSettings& settings) {
    // The two flags are opposites. With equal levels the start grid offers its upper cells (nibble
    // 4) and the goal grid its lower ones (nibble 2).
    const std::vector<std::uint64_t> startPortals = start.CollectPortalCells(goal.level <= start.level);
    const std::vector<std::uint64_t> goalPortals = goal.CollectPortalCells(goal.level > start.level);
    GridPath best;
    bool found = false;
    int tried = 0;
    for (std::uint64_t a : startPortals)
        for (std::uint64_t b : goalPortals) {
            const Math::Vec3 pa = start.CellCentre(CellX(a), CellY(a));
            const Math::Vec3 pb = goal.CellCentre(CellX(b), CellY(b));
            const float dx = pa.x - pb.x;
            const float dy = pa.y - pb.y;
            // The negated test also skips a NaN distance; exactly 3 units apart is too far.
            if (!(dx * dx + dy * dy < 9.0f))
                continue;
            if (tried == MaxPortalPairs)
                return best;
            ++tried;
            GridPath tail = FindGridPath(&goal, &goal, pb, G, V, &settings);
            // An empty path counts as a success when both ends clamp to the same cell.
            if (tail.empty() && goal.ClampedCellOf(pb) != goal.ClampedCellOf(G))
                continue;
            GridPathSettings rest = settings;
            const auto used = static_cast<std::int32_t>(tail.size());
            // A tail of 12 points lowers all three limits by 12, so both halves share one budget.
            rest.maxDistance -= static_cast<float>(used);
            rest.searchRadius -= used;
            rest.maxPoints -= used;
            GridPath head = FindGridPath(&start, &start, S, pa, V, &rest);
            if (head.empty() && start.ClampedCellOf(S) != start.ClampedCellOf(pa))
                continue;
            tail.insert(tail.end(), head.begin(), head.end());
            // On a tie the later pair wins.
            if (!found || tail.size() <= best.size()) {
                best = std::move(tail);
                found = true;
            }
        }
    return best;
}

} // namespace Engine::Navigation
