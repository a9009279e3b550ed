#include "navigation/GridPath.h"

#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "support/NavigationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace Nav = Engine::Navigation;
using Engine::Math::Vec3;
using namespace Karnwick::Testing;

namespace {

Nav::GridPathSettings Settings() {
    Nav::GridPathSettings settings;
    settings.maxDistance = 1000.0f;
    settings.searchRadius = 1000;
    settings.maxPoints = 1000;
    return settings;
}

// The sub-cells of a path on a grid, "x,y" each, goal end first.
std::string Cells(const Nav::GridPath& path, const Nav::Grid& grid) {
    std::ostringstream text;
    for (const Vec3& p : path) {
        const float fx = p.x - grid.originX - 0.5f;
        const float fy = p.y - grid.originY - 0.5f;
        text << (text.tellp() > 0 ? " " : "") << fx << "," << fy;
        EXPECT_EQ(fx, std::floor(fx)) << "points are sub-cell centres";
        EXPECT_EQ(p.z, grid.level);
    }
    return text.str();
}

// Every step goes to one of the eight neighbours, onto a free sub-cell, and no diagonal step passes
// the corner of a blocked sub-cell.
void ExpectWalkable(const Nav::GridPath& path, const Nav::Grid& grid) {
    auto blocked = [&](int x, int y) { return grid.IsBlocked(Nav::PackCell(x, y)); };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const int x = static_cast<int>(path[i].x - grid.originX);
        const int y = static_cast<int>(path[i].y - grid.originY);
        EXPECT_FALSE(blocked(x, y)) << "point " << i;
        if (i == 0)
            continue;
        const int px = static_cast<int>(path[i - 1].x - grid.originX);
        const int py = static_cast<int>(path[i - 1].y - grid.originY);
        EXPECT_LE(std::abs(px - x), 1) << "point " << i;
        EXPECT_LE(std::abs(py - y), 1) << "point " << i;
        if (px != x && py != y) {
            EXPECT_FALSE(blocked(px, y) || blocked(x, py)) << "corner cut at point " << i;
        }
    }
}

void ExpectNodesUntouched(const Nav::Grid& grid) {
    for (const Nav::SearchNode& node : grid.searchNodes)
        ASSERT_EQ(node.state, Nav::SearchNode::Untouched);
}

class GridPath : public ::testing::Test {
protected:
    void Game(int game) { Engine::Core::App().gameIndex = game; }
    Nav::GridPath Find(Nav::Grid& grid, Vec3 from, Vec3 to, Vec3 facing = {0, -1, 0}) {
        return Nav::FindGridPath(&grid, &grid, from, to, facing, &settings);
    }

    NavigationState navigation{1};
    Nav::GridPathSettings settings = Settings();
};

TEST_F(GridPath, StartAndGoalInOneSubCell) {
    auto grid = GridBuilder().Origin(10, 20).Level(2).Rows({"...", "..."}).Build();
    const Nav::GridPath path = Find(*grid, {11.2f, 21.7f, 0}, {11.9f, 21.1f, 5});
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].x, 11.5f);
    EXPECT_EQ(path[0].y, 21.5f);
    EXPECT_EQ(path[0].z, 2.0f);
}

TEST_F(GridPath, AroundAWallInEveryGame) {
    const std::vector<std::string> rows = {
        "......", "..#...", "..#...", "..#...", "......",
    };
    for (int game : {0, 1, 2}) {
        Game(game);
        auto grid = GridBuilder().Rows(rows).Build();
        const Nav::GridPath path = Find(*grid, {1.5f, 2.5f, 0}, {3.5f, 2.5f, 0});
        ASSERT_FALSE(path.empty()) << "game " << game;
        EXPECT_EQ(Cells({path.front()}, *grid), "3,2") << "game " << game;
        EXPECT_EQ(Cells({path.back()}, *grid), "1,2") << "game " << game;
        ExpectWalkable(path, *grid);
        EXPECT_GE(path.size(), 5u) << "game " << game;
        ExpectNodesUntouched(*grid);
    }
}

TEST_F(GridPath, MaxPointsKeepsTheSubCellsNearestTheStart) {
    auto grid = GridBuilder().Rows({"............"}).Build();
    settings.maxPoints = 3;
    EXPECT_EQ(Cells(Find(*grid, {0.5f, 0.5f, 0}, {9.5f, 0.5f, 0}), *grid), "2,0 1,0 0,0");
    settings.maxPoints = 1000;
    EXPECT_EQ(Cells(Find(*grid, {0.5f, 0.5f, 0}, {9.5f, 0.5f, 0}), *grid),
              "9,0 8,0 7,0 6,0 5,0 4,0 3,0 2,0 1,0 0,0");
}

TEST_F(GridPath, FarGoalIsPulledToTheMaxDistance) {
    auto grid =
        GridBuilder().Rows({"....................", "....................", "...................."}).Build();
    settings.maxDistance = 5.0f;
    const Nav::GridPath path = Find(*grid, {0.5f, 1.5f, 0}, {15.5f, 1.5f, 0});
    EXPECT_EQ(Cells(path, *grid), "5,1 4,1 3,1 2,1 1,1 0,1");
}

TEST_F(GridPath, BlockedGoalMovesToItsFirstFreeNeighbour) {
    const std::vector<std::string> rows = {".....", ".....", "...#.", "...#.", "....."};
    for (int game : {0, 1}) {
        Game(game);
        settings.clearance = 0.4f;
        auto grid = GridBuilder().Rows(rows).Build();
        const Nav::GridPath path = Find(*grid, {0.5f, 2.5f, 0}, {3.5f, 2.5f, 0});
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(Cells({path.front()}, *grid), "3,1") << "(gx, gy - 1) is tried first; game " << game;
    }
}

TEST_F(GridPath, BlockedGoalWithClearanceScansLinesAroundIt) {
    std::vector<std::string> rows(11, "...........");
    rows[5][5] = '#';
    rows[5][2] = '#';
    settings.clearance = 1.0f;
    auto grid = GridBuilder().Rows(rows).Build();
    // Line scans at distance 2R + 1 = 3 from the goal: column gx - 3 (first clear cell taken), then column
    // gx + 3, row gy + 3 and row gy - 3 (a clear cell taken while nothing was found, or when nearer the
    // start than the best distance, which only the first scan lowers).
    const struct {
        Vec3 from, to;
        const char* goal;
    } cases[] = {
        // Goal (5, 5): column 2 has no clear cell beside the blocked (2, 5); column 8 gives (8, 4); rows 8
        // and 2 are no nearer the start than the goal.
        {{0.5f, 5.5f, 0}, {5.5f, 5.5f, 0}, "8,4"},
        // Goal (2, 5): column -1 is off the grid and column 5 has no clear cell beside (5, 5); row 8 takes
        // (1, 8), farther from the start than the goal, and row 2 then (3, 2), which is nearer.
        {{9.5f, 5.5f, 0}, {2.5f, 5.5f, 0}, "3,2"},
    };
    for (const auto& c : cases) {
        const Nav::GridPath path = Find(*grid, c.from, c.to);
        ASSERT_FALSE(path.empty()) << c.goal;
        EXPECT_EQ(Cells({path.front()}, *grid), c.goal);
        ExpectNodesUntouched(*grid);
    }
}

TEST_F(GridPath, EmptyPaths) {
    auto grid = GridBuilder().Rows({"......", "......", "......"}).Build();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        Nav::GridPathSettings settings;
        Vec3 from, to, facing;
    } cases[] = {
        {"search radius 0",
         [] {
             auto s = Settings();
             s.searchRadius = 0;
             return s;
         }(),
         {0.5f, 0.5f, 0},
         {3.5f, 0.5f, 0},
         {0, 1, 0}},
        {"max points 0",
         [] {
             auto s = Settings();
             s.maxPoints = 0;
             return s;
         }(),
         {0.5f, 0.5f, 0},
         {3.5f, 0.5f, 0},
         {0, 1, 0}},
        {"negative max distance",
         [] {
             auto s = Settings();
             s.maxDistance = -1;
             return s;
         }(),
         {0.5f, 0.5f, 0},
         {0.5f, 0.5f, 0},
         {0, 1, 0}},
        {"infinite clearance",
         [] {
             auto s = Settings();
             s.clearance = inf;
             return s;
         }(),
         {0.5f, 0.5f, 0},
         {3.5f, 0.5f, 0},
         {0, 1, 0}},
        {"NaN facing", Settings(), {0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {nan, 1, 0}},
        {"infinite goal", Settings(), {0.5f, 0.5f, 0}, {inf, 0.5f, 0}, {0, 1, 0}},
        {"start off the grid", Settings(), {-0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {0, 1, 0}},
        {"start on the far edge", Settings(), {6.0f, 0.5f, 0}, {3.5f, 0.5f, 0}, {0, 1, 0}},
        {"start NaN", Settings(), {nan, 0.5f, 0}, {3.5f, 0.5f, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Nav::FindGridPath(grid.get(), grid.get(), c.from, c.to, c.facing, &c.settings).empty())
            << c.name;
        ExpectNodesUntouched(*grid);
    }
    EXPECT_TRUE(
        Nav::FindGridPath(grid.get(), grid.get(), {0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {}, nullptr).empty());
    EXPECT_TRUE(
        Nav::FindGridPath(nullptr, grid.get(), {0.5f, 0.5f, 0}, {3.5f, 0.5f, 0}, {}, &settings).empty());

    auto walled = GridBuilder().Rows({"..#..", "..#..", "..#.."}).Build();
    EXPECT_TRUE(Find(*walled, {0.5f, 1.5f, 0}, {4.5f, 1.5f, 0}).empty()) << "no way through";
    ExpectNodesUntouched(*walled);
}

TEST_F(GridPath, RouteNeedingMoreThan2000ExpansionsIsEmpty) {
    auto maze = GridBuilder().Rows(SerpentineRows(60, 40)).Build();
    // The far end of corridor 20 lies about 1280 sub-cells along the way, that of corridor 39 about 2440.
    const Nav::GridPath near = Find(*maze, {0.5f, 0.5f, 0}, {59.5f, 20 * 2 + 0.5f, 0});
    ASSERT_FALSE(near.empty());
    ExpectWalkable(near, *maze);
    EXPECT_EQ(Cells({near.back()}, *maze), "0,0");
    const Nav::GridPath far = Find(*maze, {0.5f, 0.5f, 0}, {0.5f, 39 * 2 + 0.5f, 0});
    EXPECT_TRUE(far.empty());
    ExpectNodesUntouched(*maze);
}

TEST_F(GridPath, ClassFourModes) {
    Game(2);
    auto grid = GridBuilder().Symbol('p', 4, false).Rows({"..p.."}).Build();
    settings.class4Mode = 0;
    EXPECT_TRUE(Find(*grid, {0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}).empty())
        << "Caldreth blocks class 4 by default";
    settings.class4Mode = 2;
    EXPECT_EQ(Find(*grid, {0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}).size(), 5u);
    EXPECT_EQ(Nav::BlockedClassTable[4], 0);
    settings.class4Mode = 1;
    EXPECT_TRUE(Find(*grid, {0.5f, 0.5f, 0}, {4.5f, 0.5f, 0}).empty());
    EXPECT_EQ(Nav::BlockedClassTable[4], 1);
}

TEST_F(GridPath, HollowmereAvoidsCostlyCells) {
    Game(0);
    // The straight way crosses a cell of cost 20; the way around it takes as many steps.
    auto grid = GridBuilder().Symbol('c', 20, false).Rows({".....", "..c..", ".....", "....."}).Build();
    const Nav::GridPath path = Find(*grid, {0.5f, 1.5f, 0}, {4.5f, 1.5f, 0});
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(Cells(path, *grid).find("2,1"), std::string::npos) << Cells(path, *grid);
}

TEST_F(GridPath, FacingDecidesBetweenTwoEqualWays) {
    // A wall with gaps at its top and bottom rows; start and goal on the middle row.
    const std::vector<std::string> rows = {".......", "...#...", "...#...", "...#...", "......."};
    settings.useDirection = 1;
    for (const auto& [facing, row] : {std::pair{Vec3{0, -1, 0}, 0}, std::pair{Vec3{0, 1, 0}, 4}}) {
        auto grid = GridBuilder().Rows(rows).Build();
        const Nav::GridPath path = Find(*grid, {1.5f, 2.5f, 0}, {5.5f, 2.5f, 0}, facing);
        ASSERT_FALSE(path.empty());
        EXPECT_NE(Cells(path, *grid).find("3," + std::to_string(row)), std::string::npos)
            << "facing " << facing.y << ": " << Cells(path, *grid);
    }
}

TEST_F(GridPath, PortalsJoinTwoLevels) {
    // Lower grid at level 0 with a portal (2) at (8, 1); upper grid at level 4 from x = 7 with a portal (4)
    // at its (1, 1), right above.
    auto lower = GridBuilder().Origin(0, 0).Level(0).Rows({"..........", "........L.", ".........."}).Build();
    auto upper = GridBuilder().Origin(7, 0).Level(4).Rows({"..........", ".U........", ".........."}).Build();
    settings.crossLevels = 1;
    const Nav::GridPath path =
        Nav::FindGridPath(lower.get(), upper.get(), {0.5f, 1.5f, 0}, {15.5f, 1.5f, 4}, {0, 1, 0}, &settings);
    ASSERT_EQ(path.size(), 17u);
    const Nav::GridPath tail(path.begin(), path.begin() + 8);
    const Nav::GridPath head(path.begin() + 8, path.end());
    EXPECT_EQ(Cells(tail, *upper), "8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1");
    EXPECT_EQ(Cells(head, *lower), "8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1 0,1");
    ExpectNodesUntouched(*lower);
    ExpectNodesUntouched(*upper);

    // Portals out of reach: the search falls back to each grid alone and keeps the longer route. Here the
    // start lies off the upper grid, so the lower grid's route toward the clamped goal remains.
    auto far = GridBuilder().Origin(7, 0).Level(4).Rows({"..........", "........U.", ".........."}).Build();
    EXPECT_EQ(Cells(Nav::FindGridPath(lower.get(), far.get(), {0.5f, 1.5f, 0}, {15.5f, 1.5f, 4}, {0, 1, 0},
                                      &settings),
                    *lower),
              "9,1 8,1 7,1 6,1 5,1 4,1 3,1 2,1 1,1 0,1");
    // Overlapping grids: the upper grid's own route is longer and wins.
    auto wide = GridBuilder()
                    .Origin(0, 0)
                    .Level(4)
                    .Rows({"....................", "....................", "...................."})
                    .Build();
    EXPECT_EQ(
        Nav::FindGridPath(lower.get(), wide.get(), {0.5f, 1.5f, 0}, {15.5f, 1.5f, 4}, {0, 1, 0}, &settings)
            .size(),
        16u);
}

TEST_F(GridPath, NearbyGridsWithoutCrossingSearchWhereStartAndGoalLie) {
    // Levels 0.2 apart (Vorthane): the goal is off the first grid but the start lies on the second, so the
    // search runs on the second.
    auto first = GridBuilder().Origin(0, 0).Level(0).Rows({"....", "...."}).Build();
    auto second = GridBuilder().Origin(0, 0).Level(0.2f).Rows({"........", "........"}).Build();
    const Nav::GridPath path =
        Nav::FindGridPath(first.get(), second.get(), {0.5f, 0.5f, 0}, {6.5f, 0.5f, 0}, {0, 1, 0}, &settings);
    EXPECT_EQ(Cells(path, *second), "6,0 5,0 4,0 3,0 2,0 1,0 0,0");
}

} // namespace
