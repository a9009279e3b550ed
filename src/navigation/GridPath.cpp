/*
 * Finds a route between two points and returns it as sub-cell centres. FindGridPath checks its
 * input, picks the grid to search and the grid to test for blocked sub-cells, turns both points
 * into sub-cells and has AdjustGoal move a blocked goal. Search then expands the cheapest open
 * node until it takes the goal, and follows parent links back to the start. The working state
 * lives in the search grid's own nodes, which SearchScratch sets back to untouched when the Search
 * object is destroyed. The blocked test, the step cost and the choice of grids depend on the
 * current game.
 */
#include "navigation/GridPath.h"

#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "navigation/Portals.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Engine::Navigation {
namespace {

struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

Cell Unpack(std::uint64_t packed) {
    return {CellX(packed), CellY(packed)};
}

bool Finite(const Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Valid(const GridPathSettings& settings) {
    return std::isfinite(settings.maxDistance) && settings.maxDistance >= 0.0f &&
           settings.searchRadius >= 0 && settings.maxPoints > 0 && std::isfinite(settings.clearance) &&
           settings.clearance >= 0.0f;
}

float SquaredDistance(Cell a, Cell b) {
    // Widened to 64 bits so that the subtraction cannot overflow.
    const float dx = static_cast<float>(static_cast<std::int64_t>(a.x) - b.x);
    const float dy = static_cast<float>(static_cast<std::int64_t>(a.y) - b.y);
    return dx * dx + dy * dy;
}

// The first game tests bit 5 of the value, the others the blocked-value table.
bool BlockedAt(const Grid& grid, std::int32_t x, std::int32_t y, bool firstGame) {
    // A sub-cell without an entry counts as free, so this is no bounds check; Expand calls
    // ContainsCell first.
    const CellEntry* entry = grid.EntryAt(x, y);
    if (!entry)
        return false;
    return firstGame ? (entry->value & 0x20) != 0 : IsBlockedValue(entry->value);
}

// Moves the goal to a free sub-cell nearby and leaves it unchanged when none is found, so the
// caller has to test the result again.
void AdjustGoal(const Grid& search, const Grid& test, Cell start, Cell& goal, float clearance,
                bool firstGame) {
    // Takes the first free neighbour in table order, edge neighbours before diagonals, without
    // comparing distances.
    if (firstGame || clearance < 0.5f) {
        for (const NeighbourOffset& offset : NeighbourOffsets) {
            const Cell candidate{goal.x + offset.dx, goal.y + offset.dy};
            if (!BlockedAt(test, candidate.x, candidate.y, firstGame)) {
                goal = candidate;
                return;
            }
        }
        return;
    }
    // With clearance 1.5, reach is floor(1.0) + 1 = 2 and line is 5: the four scans run 5
    // sub-cells to either side of the goal, each from 2 before it to 2 past it.
    const double reach = std::floor(static_cast<double>(clearance) - 0.5) + 1.0;
    const double line = 2.0 * reach + 1.0;
    GoalScan scan;
    scan.testGrid = &test;
    scan.clearance = clearance;
    scan.startX = start.x;
    scan.startY = start.y;
    scan.best = SquaredDistance(start, goal);
    scan.goalX = goal.x;
    scan.goalY = goal.y;
    GoalScanContext context{&search, &scan};
    const double gx = goal.x;
    const double gy = goal.y;
    // This scan has to run first: it alone may lower best, and the three improve-only scans
    // measure against that value without changing it.
    Grid::ScanForClearCell(context, gx - line, gy - reach, gy + reach, true, false);
    Grid::ScanForClearCell(context, gx + line, gy - reach, gy + reach, true, true);
    Grid::ScanForClearCell(context, gy + line, gx - reach, gx + reach, false, true);
    Grid::ScanForClearCell(context, gy - line, gx - reach, gx + reach, false, true);
    goal = {scan.goalX, scan.goalY};
}

// One search, meant for a single Run. It keeps references to both grids and to the settings, so
// these must outlive it; destroying scratch_ resets the touched nodes on every way out.
class Search {
public:
    Search(Grid& search, const Grid& test, Cell start, Cell goal, const Math::Vec3& facing,
           const GridPathSettings& settings, bool firstGame)
        : x_(search), y_(test), start_(start), goal_(goal), facing_(facing), settings_(settings),
          firstGame_(firstGame), columns_(search.SubColumns()) {}

    GridPath Run() {
        SearchNode& first = Node(start_);
        first.cost = 0.0f;
        // Parent -1 marks the start, which is where Rebuild stops.
        first.parentX = -1;
        first.parentY = -1;
        first.state = SearchNode::Open;
        scratch_.Touch(first);
        std::vector<SearchScratch::OpenEntry>& open = scratch_.Open();
        open.push_back({&first, start_.x, start_.y});
        direction_ = Math::Normalize3(
            {static_cast<float>(goal_.x - start_.x), static_cast<float>(goal_.y - start_.y), 0.0f});

        int expansions = 0;
        while (!open.empty()) {
            // pick stays at open.size() unless some cost is below the float maximum, so infinite
            // or NaN costs end the search with no path. On equal costs the earlier list entry
            // wins.
            std::size_t pick = open.size();
            float lowest = std::numeric_limits<float>::max();
            for (std::size_t i = 0; i < open.size(); ++i)
                if (open[i].node->cost < lowest) {
                    lowest = open[i].node->cost;
                    pick = i;
                }
            if (pick == open.size())
                return {};
            // Copied, because its slot in the list is overwritten below.
            const SearchScratch::OpenEntry current = open[pick];
            current.node->state = SearchNode::Closed;
            // After 2000 expansions the next pick gives up, even if it is the goal.
            if (expansions == MaxExpansions)
                return {};
            ++expansions;
            open[pick] = open.back();
            open.pop_back();

            const Cell at{current.x, current.y};
            const bool reached = at == goal_;
            // The goal is expanded as well, but reached is tested before overflow, so a full list
            // at that point does not lose the path.
            const bool overflow = Expand(*current.node, at, open);
            if (reached)
                return Rebuild();
            if (overflow)
                return {};
        }
        return {};
    }

private:
    SearchNode& Node(Cell c) {
        return x_.searchNodes[static_cast<std::size_t>(c.y) * static_cast<std::size_t>(columns_) +
                              static_cast<std::size_t>(c.x)];
    }

    // The step's distance estimate, biased toward the facing direction and the straight line.
    float Estimate(Cell n) const {
        // Edge-step distance to the goal: 3 columns and 4 rows away gives 7.
        float h = static_cast<float>(std::abs(goal_.x - n.x) + std::abs(goal_.y - n.y));
        // The start itself has no direction from the start, and in the first game a goal moved
        // onto the start leaves no straight line to follow.
        if (!settings_.useDirection || n == start_ || (firstGame_ && goal_ == start_))
            return h;
        const Math::Vec3 u =
            Math::Normalize3({static_cast<float>(n.x - start_.x), static_cast<float>(n.y - start_.y), 0.0f});
        // For unit vectors the facing term runs from 0 (same way) to 40 (opposite), and the
        // straight-line term below from 0 to 60. Every step adds its estimate to the running cost,
        // so detours grow expensive quickly.
        h = static_cast<float>(20.0 * std::fabs(1.0 - static_cast<double>(Math::Dot(u, facing_))) + h);
        return static_cast<float>(h + 30.0 * std::fabs(1.0 - static_cast<double>(Math::Dot(u, direction_))));
    }

    // Returns true when the open list overflowed.
    bool Expand(const SearchNode& current, Cell at, std::vector<SearchScratch::OpenEntry>& open) {
        for (std::size_t k = 0; k < NeighbourOffsets.size(); ++k) {
            const Cell n{at.x + NeighbourOffsets[k].dx, at.y + NeighbourOffsets[k].dy};
            // The bounds test has to come before Node, which indexes without a check.
            if (!x_.ContainsCell(n.x, n.y) || std::abs(n.x - start_.x) > settings_.searchRadius ||
                std::abs(n.y - start_.y) > settings_.searchRadius)
                continue;
            // A diagonal step needs both sub-cells beside it free, so a path cannot cut a blocked
            // corner.
            if (k >= 4 && (BlockedAt(y_, n.x, at.y, firstGame_) || BlockedAt(y_, at.x, n.y, firstGame_)))
                continue;
            if (BlockedAt(y_, n.x, n.y, firstGame_))
                continue;
            if (firstGame_) {
                const CellInfoRecord info = x_.CellInfo(PackCell(n.x, n.y));
                // When two grids are in play, a blocked sub-cell of the search grid may still be
                // entered if its middle bits are set: 0x24 passes, 0x20 does not.
                if (info.blocked && !(&x_ != &y_ && info.middleBits))
                    continue;
            } else if (!x_.IsClear(n.x, n.y, settings_.clearance)) {
                continue;
            }
            SearchNode& node = Node(n);
            if (node.state == SearchNode::Closed)
                continue;
            const float h = Estimate(n);
            float cost;
            if (firstGame_) {
                // The values of both ends count: 3 and 5 add 80 to the step.
                const float cells = static_cast<float>(x_.CellValue(n.x, n.y) + x_.CellValue(at.x, at.y));
                cost = current.cost + h + 10.0f * cells;
            } else {
                // Sub-cells entered earlier and n itself have passed IsClear, so the dearer step
                // of 3 applies only when leaving a start that is itself blocked.
                const bool rough = BlockedAt(x_, n.x, n.y, false) || BlockedAt(x_, at.x, at.y, false);
                cost = current.cost + h + (rough ? 3.0f : 2.0f);
            }
            // The list entry points at the node, so lowering the cost here is enough and no second
            // entry is needed.
            if (node.state == SearchNode::Open) {
                if (node.cost > cost) {
                    node.cost = cost;
                    node.parentX = at.x;
                    node.parentY = at.y;
                }
                continue;
            }
            // Recorded before the state changes and before the overflow return, so that this node
            // is reset too.
            scratch_.Touch(node);
            node.cost = cost;
            node.parentX = at.x;
            node.parentY = at.y;
            node.state = SearchNode::Open;
            if (open.size() >= MaxOpenEntries)
                return true;
            open.push_back({&node, n.x, n.y});
        }
        return false;
    }

    // Walks from the goal to the start, so cells holds the goal first and the start last.
    GridPath Rebuild() {
        std::vector<Cell> cells;
        Cell c = goal_;
        for (;;) {
            if (!x_.ContainsCell(c.x, c.y) || cells.size() > MaxPathCells)
                return {};
            cells.push_back(c);
            const SearchNode& node = Node(c);
            if (node.parentX == -1)
                break;
            c = {node.parentX, node.parentY};
        }
        // Drops points from the goal end: with 30 cells and maxPoints 10 the loop starts at 20 and
        // keeps the ten nearest the start.
        const std::size_t keep = std::min(static_cast<std::size_t>(settings_.maxPoints), cells.size());
        GridPath path;
        path.reserve(keep);
        for (std::size_t i = cells.size() - keep; i < cells.size(); ++i)
            path.push_back(x_.CellCentre(cells[i].x, cells[i].y));
        return path;
    }

    Grid& x_;
    const Grid& y_;
    Cell start_;
    Cell goal_;
    Math::Vec3 facing_;
    Math::Vec3 direction_;
    const GridPathSettings& settings_;
    bool firstGame_;
    std::int32_t columns_;
    SearchScratch scratch_;
};

} // namespace

SearchScratch::SearchScratch() {
    open_.reserve(MaxOpenEntries);
    // At most 2000 expanded nodes, 1000 still open and one that met a full list: 3001, so
    // recording a node does not reallocate.
    touched_.reserve(3 * MaxOpenEntries + 1);
}

SearchScratch::~SearchScratch() {
    // Only the state needs resetting; cost and parents are written again whenever a node is
    // opened.
    for (SearchNode* node : touched_)
        node->state = SearchNode::Untouched;
}

void Grid::ScanForClearCell(GoalScanContext& context, double fixed, double low, double high, bool alongY,
                            bool improveOnly) {
    const Grid& grid = *context.searchGrid;
    GoalScan& scan = *context.scan;
    const std::int32_t count = alongY ? grid.SubRows() : grid.SubColumns();
    const std::int32_t fixedCount = alongY ? grid.SubColumns() : grid.SubRows();
    // A line that lies off the search grid is skipped and leaves the scan result as it was.
    if (fixed < 0 || fixed >= fixedCount || high < 0 || low >= count)
        return;
    const std::int32_t line = static_cast<std::int32_t>(fixed);
    const std::int32_t first = low > 0 ? static_cast<std::int32_t>(low) : 0;
    // high is inclusive: low -1 and high 3 on 10 sub-cells give 0 up to, but not including, 4.
    const std::int32_t end = high < count - 1 ? static_cast<std::int32_t>(high) + 1 : count;
    const Cell start{scan.startX, scan.startY};
    for (std::int32_t k = first; k < end; ++k) {
        const Cell c = alongY ? Cell{line, k} : Cell{k, line};
        // The line is bounded by the search grid, but clearance is judged on the test grid at the
        // same indices.
        if (!scan.testGrid->IsClear(c.x, c.y, scan.clearance))
            continue;
        const float d = SquaredDistance(start, c);
        if (improveOnly && scan.found && d >= scan.best)
            continue;
        scan.goalX = c.x;
        scan.goalY = c.y;
        if (!improveOnly && d < scan.best)
            scan.best = d;
        scan.found = true;
        return;
    }
}

GridPath FindGridPath(Grid* start, Grid* goal, const Math::Vec3& S, const Math::Vec3& G, const Math::Vec3& V,
                      const GridPathSettings* settings) {
    if (!start || !goal || !settings)
        return {};
    const bool firstGame = Core::CurrentGame() == 0;
    const AxisCell ax = AxisTest(S.x, start->originX, start->SubColumns());
    const AxisCell ay = AxisTest(S.y, start->originY, start->SubRows());
    // AxisTest accepts a point exactly on the far edge and gives it index n, so ContainsCell is
    // needed to turn that away.
    if (!ax.inside || !ay.inside || !start->ContainsCell(ax.index, ay.index))
        return {};
    Cell from{ax.index, ay.index};

    if (!firstGame) {
        // These calls change the blocked-class table that the tests read, and nothing here
        // restores it on return. They run before the remaining input checks, so a call rejected
        // below has still applied its mode.
        EnsureDefaultBlockedClasses();
        if (settings->class4Mode == 1)
            SetBlockedCellClass(4);
        else if (settings->class4Mode == 2 && BlockedClassTable[4])
            UnblockCellClass(4);
    }
    if (!Finite(S) || !Finite(G) || !Finite(V) || !Valid(*settings))
        return {};

    // x supplies the nodes and the geometry, y the blocked tests. Sub-cell indices of x are used
    // on y without conversion.
    Grid* x = start;
    const Grid* y = start;
    Grid* alternative = nullptr;
    if (start != goal) {
        if (settings->crossLevels) {
            GridPath joined = JoinThroughPortals(*start, *goal, S, G, V, *settings);
            if (!joined.empty())
                return joined;
            // Without a portal route the start grid is searched alone, then the goal grid at the
            // end.
            alternative = goal;
        } else if (firstGame || std::fabs(start->level - goal->level) >= 0.5f) {
            y = goal;
        } else {
            std::int32_t cx = 0;
            std::int32_t cy = 0;
            if (start->CellOf(G, cx, cy)) {
                // Both on the start grid.
            } else if (goal->CellOf(S, cx, cy)) {
                from = {cx, cy};
                x = goal;
                y = goal;
            } else {
                y = goal;
            }
        }
    }

    // Node relies on there being one search node per entry.
    if (!x->ContainsCell(from.x, from.y) || x->searchNodes.size() != x->entries.size())
        return {};
    Cell to = Unpack(x->ClampedCellOf(G));
    const Math::Vec3 d = G - S;
    // The difference of two finite points can still overflow.
    if (!Finite(d))
        return {};
    // Height counts in this distance. With maxDistance 30, a goal 100 units along x is pulled to
    // 30 units along x.
    if (d.x * d.x + d.y * d.y + d.z * d.z > settings->maxDistance * settings->maxDistance) {
        const Math::Vec3 pulled = S + Math::Normalize3(d) * settings->maxDistance;
        if (!Finite(pulled))
            return {};
        to = Unpack(x->ClampedCellOf(pulled));
    }

    GridPath path;
    if (to == from) {
        path.push_back(x->CellCentre(from.x, from.y));
    } else {
        if (y->IsBlockedWithin(PackCell(to.x, to.y), settings->clearance)) {
            AdjustGoal(*x, *y, from, to, settings->clearance, firstGame);
            // The adjustment may have found nothing, so the goal is tested again.
            if (y->IsBlockedWithin(PackCell(to.x, to.y), settings->clearance))
                return {};
        }
        if (!firstGame && to == from)
            return {};
        path = Search(*x, *y, from, to, V, *settings, firstGame).Run();
    }

    if (alternative) {
        // Both arguments are the same grid, so the recursion goes one level deep. The path with
        // more points wins, and on a tie the start grid's path stays.
        GridPath other = FindGridPath(alternative, alternative, S, G, V, settings);
        if (other.size() > path.size())
            return other;
    }
    return path;
}

} // namespace Engine::Navigation
