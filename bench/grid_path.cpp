// Grid path search, worst case: a serpentine maze whose goal lies farther along the way than 2000
// expansions reach, so every search expands its full 2000 nodes and returns empty. The engine's search
// (linear scan of an open list of at most 1000 entries, nodes kept in the grid) against a reference
// best-first search over the same grid with the same neighbour rules and costs and a binary-heap open
// list.
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "navigation/GridPath.h"
#include "support/NavigationFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace Nav = Engine::Navigation;

namespace {

// Compares two searches over one shared maze and prints the ratio of their times. main sets the
// game index and the default blocked classes first, then builds the maze through TheMaze, and both
// benchmarks fetch that same instance. Each benchmark raises an error if its search finds a path,
// because reaching the goal would mean less work than the comparison assumes.
constexpr int Width = 60;
constexpr int Corridors = 40;

struct Maze {
    std::unique_ptr<Nav::Grid> grid;
    Engine::Math::Vec3 start{0.5f, 0.5f, 0.0f};
    // The goal lies in column 0 of row (40 - 1) * 2 = 78, the last of the maze's 79 rows.
    // ReferenceHeap passes the same cells as integers, so the two must change together.
    Engine::Math::Vec3 goal{0.5f, (Corridors - 1) * 2 + 0.5f, 0.0f};
    Nav::GridPathSettings settings;
};

Maze& TheMaze() {
    static Maze maze = [] {
        Maze m;
        m.grid = Karnwick::Testing::GridBuilder()
                     .Rows(Karnwick::Testing::SerpentineRows(Width, Corridors))
                     .Build();
        // All three limits are far above the maze's 60 by 79 extent, which leaves the expansion
        // limit to end the search.
        m.settings.maxDistance = 10000.0f;
        m.settings.searchRadius = 10000;
        m.settings.maxPoints = 10000;
        return m;
    }();
    return maze;
}

// Best-first search with a binary heap: the same neighbours (edge neighbours, then diagonals that cut no
// blocked corner), the same step cost (Manhattan estimate plus 2, or 3 next to a blocked sub-cell) and
// the same 2000-expansion limit; stale heap entries are skipped.
class ReferenceSearch {
public:
    // The arrays are indexed by y * columns + x, so the grid needs an entry for each sub-cell. The
    // grid is kept by reference and must outlive the search.
    explicit ReferenceSearch(const Nav::Grid& grid)
        : grid_(grid), cost_(grid.entries.size()), state_(grid.entries.size()), parent_(grid.entries.size()) {
    }

    // Returns the number of cells on the path, counting start and goal, or 0 if the goal was not
    // expanded within the limit. In state_, 0 is untouched, 2 is open and 1 is closed; it must be
    // all 0 on entry, which the loop at the end restores.
    std::size_t Run(int sx, int sy, int gx, int gy) {
        touched_.clear();
        struct Item {
            float cost;
            int cell;
            bool operator>(const Item& other) const { return cost > other.cost; }
        };
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
        const int columns = grid_.SubColumns();
        const int start = sy * columns + sx;
        cost_[start] = 0;
        state_[start] = 2;
        parent_[start] = -1;
        touched_.push_back(start);
        open.push({0.0f, start});
        int expansions = 0;
        std::size_t length = 0;
        while (!open.empty()) {
            const Item item = open.top();
            open.pop();
            // A cheaper route pushes a second entry instead of changing the first. If a cell is
            // pushed at 12 and then at 9, the 9 pops first and closes it, and the 12 is dropped
            // here.
            if (state_[item.cell] != 2 || item.cost != cost_[item.cell])
                continue;
            state_[item.cell] = 1;
            // Tested before counting, so exactly MaxExpansions nodes are expanded and the next one
            // popped ends the search. The goal itself counts as an expansion.
            if (expansions == Nav::MaxExpansions)
                break;
            ++expansions;
            const int x = item.cell % columns;
            const int y = item.cell / columns;
            if (x == gx && y == gy) {
                for (int c = item.cell; c != -1; c = parent_[c])
                    ++length;
                break;
            }
            for (std::size_t k = 0; k < Nav::NeighbourOffsets.size(); ++k) {
                const int nx = x + Nav::NeighbourOffsets[k].dx;
                const int ny = y + Nav::NeighbourOffsets[k].dy;
                if (!grid_.ContainsCell(nx, ny))
                    continue;
                // Offsets from index 4 on are the diagonals. Both cells tested here lie inside the
                // grid, because the current cell and the neighbour do.
                if (k >= 4 && (Blocked(nx, y) || Blocked(x, ny)))
                    continue;
                if (Blocked(nx, ny))
                    continue;
                const int n = ny * columns + nx;
                if (state_[n] == 1)
                    continue;
                const float h = static_cast<float>(std::abs(gx - nx) + std::abs(gy - ny));
                // The estimate of each step is added to the running cost, not replaced. With goal
                // (0, 78), going from (0, 0) to (1, 0) costs 0 + 79 + 2 = 81, and on to (2, 0) 81
                // + 80 + 2 = 163.
                const float cost = item.cost + h + (Blocked(x, y) ? 3.0f : 2.0f);
                if (state_[n] == 2 && cost_[n] <= cost)
                    continue;
                // Only the first visit records the cell, so touched_ holds no duplicates.
                if (state_[n] == 0)
                    touched_.push_back(n);
                state_[n] = 2;
                cost_[n] = cost;
                parent_[n] = item.cell;
                open.push({cost, n});
            }
        }
        // Resetting state_ alone is enough: cost_ and parent_ are read only for cells already
        // written in the same run.
        for (int c : touched_)
            state_[c] = 0;
        return length;
    }

private:
    bool Blocked(int x, int y) const { return grid_.IsBlockedClass(x, y); }

    const Nav::Grid& grid_;
    std::vector<float> cost_;
    std::vector<std::uint8_t> state_;
    std::vector<int> parent_;
    std::vector<int> touched_;
};

void EngineSearch(benchmark::State& state) {
    Maze& maze = TheMaze();
    for (auto _ : state) {
        const Nav::GridPath path = Nav::FindGridPath(maze.grid.get(), maze.grid.get(), maze.start, maze.goal,
                                                     {0, -1, 0}, &maze.settings);
        if (!path.empty())
            state.SkipWithError("the maze's goal was reached");
        benchmark::DoNotOptimize(path.data());
    }
}

void ReferenceHeap(benchmark::State& state) {
    Maze& maze = TheMaze();
    ReferenceSearch search(*maze.grid);
    for (auto _ : state) {
        const std::size_t length = search.Run(0, 0, 0, (Corridors - 1) * 2);
        if (length != 0)
            state.SkipWithError("the maze's goal was reached");
        benchmark::DoNotOptimize(length);
    }
}

BENCHMARK(EngineSearch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReferenceHeap)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    Engine::Core::App().gameIndex = 1;
    Nav::EnsureDefaultBlockedClasses();
    TheMaze();
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ours = reporter.Seconds("EngineSearch") * 1e6;
    const double reference = reporter.Seconds("ReferenceHeap") * 1e6;
    if (ours > 0 && reference > 0)
        std::printf(
            "Grid path search, %dx%d maze, 2000 expansions: engine %.1f us, binary-heap reference %.1f us, "
            "time ratio %.3f\n",
            Width, Corridors * 2 - 1, ours, reference, ours / reference);
    return 0;
}
