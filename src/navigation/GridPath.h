// The grid path search: a best-first search over the sub-cells of one grid with eight neighbours, a cost
// that adds a distance estimate at every step, at most 2000 expansions and an open list of at most 1000
// entries; a blocked goal is moved to a free sub-cell nearby, and two grids at different levels are joined
// through their portal cells.
//
// A search keeps its state in the search grid's nodes and resets the nodes it touched on every way out,
// so its cost does not depend on the grid's size; two searches on one grid must not overlap.
#pragma once

#include "core/math/Vector.h"
#include "navigation/Grid.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Navigation {

struct GridPathSettings {
    float maxDistance = 0.0f;      // a farther goal is pulled toward the start to this distance; finite, >= 0
    std::int32_t searchRadius = 0; // most sub-cells a step may lie from the start on either axis; >= 0
    std::int32_t maxPoints = 0;    // most points returned; > 0
    float clearance = 0.0f;        // free radius required around entered sub-cells (Vorthane, Caldreth)
    std::uint8_t crossLevels = 0;  // join two grids at different levels through portal cells
    std::uint8_t useDirection = 0; // bias the cost toward the facing direction and the straight line
    std::int32_t class4Mode = 0;   // Vorthane, Caldreth: 1 blocks class 4, 2 unblocks it, else nothing
};

// Sub-cell centres at the grid's level, from the goal end back to the start: the start comes last.
using GridPath = std::vector<Math::Vec3>;

struct NeighbourOffset {
    std::int32_t dx;
    std::int32_t dy;
};
// The four edge neighbours, then the four diagonals.
inline constexpr std::array<NeighbourOffset, 8> NeighbourOffsets = {
    {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

inline constexpr int MaxExpansions = 2000;
inline constexpr std::size_t MaxOpenEntries = 1000;
inline constexpr std::size_t MaxPathCells = 2000;
inline constexpr int MaxPortalPairs = 10;
inline constexpr std::size_t MaxPortalCells = 10;

// The open list and the touched nodes of one search. Destroying it sets every touched node back to
// untouched.
class SearchScratch {
public:
    struct OpenEntry {
        SearchNode* node;
        std::int32_t x;
        std::int32_t y;
    };

    SearchScratch();
    ~SearchScratch();
    SearchScratch(const SearchScratch&) = delete;
    SearchScratch& operator=(const SearchScratch&) = delete;

    // Records a node whose state is about to leave untouched.
    void Touch(SearchNode& node) { touched_.push_back(&node); }
    std::vector<OpenEntry>& Open() { return open_; }

private:
    std::vector<OpenEntry> open_;
    std::vector<SearchNode*> touched_;
};

// The goal adjustment's line scans (Grid::ScanForClearCell): the search grid, the test grid whose clear test
// is used, and what the scans found so far.
struct GoalScan {
    const Grid* testGrid = nullptr;
    float clearance = 0.0f;
    std::int32_t startX = 0;
    std::int32_t startY = 0;
    bool found = false;
    float best = 0.0f; // squared distance from the start that later scans must beat
    std::int32_t goalX = 0;
    std::int32_t goalY = 0;
};
struct GoalScanContext {
    const Grid* searchGrid = nullptr;
    GoalScan* scan = nullptr;
};

// The route from the start point S on grid `start` to the goal point G on grid `goal`; V is the facing
// direction. Empty when there is none (every failure gives an empty path; nothing is logged).
GridPath FindGridPath(Grid* start, Grid* goal, const Math::Vec3& S, const Math::Vec3& G, const Math::Vec3& V,
                      const GridPathSettings* settings);

} // namespace Engine::Navigation
