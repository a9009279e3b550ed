/*
 * Checks how a point or a packed cell is turned into a grid answer, from one axis up to whole
 * grids. The first two tests feed plain numbers to the axis helpers and need no state. The rest
 * use a fixture whose navigation state is shared through globals: the live grid list, the current
 * game index and the blocked class table. Several tests switch the game index midway, so the
 * expectations in them depend on the statements above them. Grids are drawn as text rows, where
 * the column is x and the row is y.
 */
#include "core/AppState.h"
#include "navigation/CellClasses.h"
#include "navigation/Grid.h"
#include "navigation/GridResources.h"

#include "support/NavigationFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(GridQueries, AxisTest) {
    // A point on the far edge counts as inside, yet its index is one past the last cell: 5.0 with
    // origin 1 and 4 cells gives 4. Points outside get the nearest cell, so 5.01 gives 3 and 0.99
    // gives 0. NaN and axes with no cells report outside with index 0.
    const struct {
        float c, origin;
        std::int32_t n;
        bool inside;
        std::int32_t index;
    } cases[] = {
        {2.5f, 1.0f, 4, true, 1},   {1.0f, 1.0f, 4, true, 0},   {5.0f, 1.0f, 4, true, 4},
        {5.01f, 1.0f, 4, false, 3}, {0.99f, 1.0f, 4, false, 0}, {NaN, 1.0f, 4, false, 0},
        {1.5f, 1.0f, 0, false, 0},  {1.5f, 1.0f, -3, false, 0}, {-7.5f, -10.0f, 8, true, 2},
    };
    for (const auto& c : cases) {
        const Nav::AxisCell cell = Nav::AxisTest(c.c, c.origin, c.n);
        EXPECT_EQ(cell.inside, c.inside) << c.c << " in " << c.origin << "+" << c.n;
        EXPECT_EQ(cell.index, c.index) << c.c << " in " << c.origin << "+" << c.n;
    }
}

TEST(GridQueries, CellSpan) {
    // Both ends are cell coordinates, and the result is half-open and clipped to the axis. For
    // 7.5..20 of 10, first is 7 and end is 10; for 8..8.9 the one cell 8 gives 8 and 9. Reversed
    // spans and spans wholly off the axis come back as 0, 0.
    const struct {
        double low, high;
        std::int32_t n, first, end;
    } cases[] = {
        {2, 4, 10, 2, 5},   {-3, 2, 10, 0, 3},  {7.5, 20, 10, 7, 10}, {8, 8.9, 10, 8, 9}, {3, 2, 10, 0, 0},
        {-5, -1, 10, 0, 0}, {10, 12, 10, 0, 0}, {0, 5, 0, 0, 0},      {-1, 9, 10, 0, 10},
    };
    for (const auto& c : cases) {
        const Nav::CellRange range = Nav::CellSpan(c.low, c.high, c.n);
        EXPECT_EQ(range.first, c.first) << c.low << ".." << c.high << " of " << c.n;
        EXPECT_EQ(range.end, c.end) << c.low << ".." << c.high << " of " << c.n;
    }
}

class GridQueriesGame : public ::testing::Test {
protected:
    // Only raw pointers are stored, so the test must keep the grids. Their order matters, because
    // the first one is the fallback.
    void Live(std::initializer_list<Nav::Grid*> grids) { Nav::LiveGrids = grids; }
    NavigationState navigation{1};
};

TEST_F(GridQueriesGame, FindGridAtWithoutLiveGridsIsNull) {
    EXPECT_EQ(Nav::FindGridAt({1, 1, 0}), nullptr);
}

TEST_F(GridQueriesGame, PointOffEveryGridGetsTheFirstLiveGrid) {
    auto a = GridBuilder().Origin(0, 0).Rows({"...."}).Build();
    auto b = GridBuilder().Origin(10, 0).Rows({"...."}).Build();
    Live({a.get(), b.get()});
    EXPECT_EQ(Nav::FindGridAt({50, 50, 0}), a.get());
    // NaN lies in no grid, so it takes the same fallback as a far away point.
    EXPECT_EQ(Nav::FindGridAt({NaN, 0.5f, 0}), a.get());
    EXPECT_EQ(Nav::FindGridAt({12, 0.5f, 0}), b.get());
}

TEST_F(GridQueriesGame, NearlyEqualLevelsAreDecidedByTheCentreDistanceExceptInTheFirstGame) {
    // Both contain (1, 1); b lies nearer in height, a nearer to its reference point (origin + 25 * size).
    auto a = GridBuilder()
                 .Origin(-30, -30)
                 .Level(10.005f)
                 .Rows(std::vector<std::string>(40, std::string(40, '.')))
                 .Build();
    auto b = GridBuilder().Origin(0, 0).Level(10.0f).Rows({"....", "....", "...."}).Build();
    // The 2 * 20 sub-cells still match the 40 drawn above, while the reference point becomes -30 +
    // 25 * 2 = 20 on both axes.
    a->width = 2; // reference point (20, 20) with sub-cells of subdivision 20
    a->height = 2;
    a->subdivision = 20;
    Live({a.get(), b.get()});
    EXPECT_EQ(Nav::FindGridAt({1, 1, 10.0f}), a.get()) << "Vorthane: |dA| < 0.01, centre distance decides";
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(Nav::FindGridAt({1, 1, 10.0f}), b.get()) << "Hollowmere: the nearer level wins outright";
    Engine::Core::App().gameIndex = 1;
    Live({b.get(), a.get()});
    EXPECT_EQ(Nav::FindGridAt({1, 1, 10.0f}), a.get()) << "whatever the list order";
    // At height 10.4, c is 0.1 away and a is 0.395 away, too far apart for the centre distance to
    // matter. The point has y 0.5 because c is a single row.
    auto c = GridBuilder().Origin(0, 0).Level(10.5f).Rows({"...."}).Build();
    Live({c.get(), a.get()});
    EXPECT_EQ(Nav::FindGridAt({1, 0.5f, 10.4f}), c.get()) << "levels 0.1 apart: the nearer level wins";
}

TEST_F(GridQueriesGame, PointOnTheFarEdge) {
    auto grid = GridBuilder().Origin(2, 3).Rows({"...", "..."}).Build();
    // The grid covers x 2..5 and y 3..5. CellOf accepts the corner (5, 5) but returns 3, 2, which
    // is no real cell; ClampedCellOf pulls it back to 2, 1. The outputs are written even when
    // CellOf returns false.
    std::int32_t sx = -1;
    std::int32_t sy = -1;
    EXPECT_TRUE(grid->CellOf({5.0f, 5.0f, 0}, sx, sy));
    EXPECT_EQ(sx, 3);
    EXPECT_EQ(sy, 2);
    EXPECT_EQ(grid->ClampedCellOf({5.0f, 5.0f, 0}), Nav::PackCell(2, 1));
    EXPECT_FALSE(grid->CellOf({5.5f, 1.0f, 0}, sx, sy));
    EXPECT_EQ(sx, 2);
    EXPECT_EQ(sy, 0);
    EXPECT_EQ(grid->ClampedCellOf({5.5f, 1.0f, 0}), Nav::PackCell(2, 0));
}

TEST_F(GridQueriesGame, EntryAtWrapsColumnsButNotBeyondTheEntries) {
    auto grid = GridBuilder().Symbol('a', 1).Symbol('b', 2).Rows({"..a", "b..", "..."}).Build();
    ASSERT_NE(grid->EntryAt(3, 0), nullptr);
    // The lookup runs on the row-major index, here 0 * 3 + 3 = 3, the first entry of row 1.
    EXPECT_EQ(grid->EntryAt(3, 0)->value, 2) << "column 3 of row 0 is column 0 of row 1";
    EXPECT_EQ(grid->CellValue(2, 0), 1);
    // The index would be 1 * 3 - 1 = 2, a real entry, so a negative column has to be refused on
    // its own. The next two give 9 and 15, past the nine entries.
    EXPECT_EQ(grid->EntryAt(-1, 1), nullptr);
    EXPECT_EQ(grid->EntryAt(0, 3), nullptr);
    EXPECT_EQ(grid->EntryAt(9, 2), nullptr);
    EXPECT_EQ(grid->CellValue(0, 3), 0);
}

TEST_F(GridQueriesGame, CellViewsAndBlockedTestsPerGame) {
    // 0x2D: cost 45, blocked bit (32), middle bits (12); 0x0C: middle bits only; 0x50: cost 16 and class 80.
    auto grid = GridBuilder().Symbol('a', 0x2D).Symbol('m', 0x0C).Symbol('c', 0x50).Rows({"amc."}).Build();
    const Nav::CellInfoRecord a = grid->CellInfo(Nav::PackCell(0, 0));
    EXPECT_EQ(a.costValue, 45u);
    EXPECT_EQ(a.blocked, 1);
    EXPECT_EQ(a.middleBits, 1);
    const Nav::CellInfoRecord m = grid->CellInfo(Nav::PackCell(1, 0));
    EXPECT_EQ(m.blocked, 0);
    EXPECT_EQ(m.middleBits, 1);
    // A cell off the grid yields a zeroed record.
    EXPECT_EQ(grid->CellInfo(Nav::PackCell(9, 9)).costValue, 0u);

    Nav::SetBlockedCellClass(0x40); // blocks every value with bits in 0x70
    // Game 0 looks at the blocked bit alone, so 0x50 is open there. Games 1 and 2 block it through
    // the class, as 0x50 & 0x70 is not zero. Column 9 is off the grid and counts as not blocked.
    const struct {
        int game;
        std::int32_t sx;
        bool blocked;
    } cases[] = {{0, 0, true},  {0, 1, false}, {0, 2, false}, {1, 0, true},
                 {1, 1, false}, {1, 2, true},  {2, 2, true},  {1, 9, false}};
    for (const auto& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        EXPECT_EQ(grid->IsBlocked(Nav::PackCell(c.sx, 0)), c.blocked) << "game " << c.game << " x " << c.sx;
        // A radius of 0.2 reaches no neighbour, so the answer must match the plain test.
        EXPECT_EQ(grid->IsBlockedWithin(Nav::PackCell(c.sx, 0), 0.2f), c.blocked) << "game " << c.game;
    }
    EXPECT_TRUE(grid->IsBlockedClass(2, 0));
    EXPECT_FALSE(grid->IsBlockedClass(1, 0));
    Engine::Core::App().gameIndex = 1;
    EXPECT_TRUE(grid->IsBlockedWithin(Nav::PackCell(3, 0), 1.0f)) << "a blocked neighbour within the radius";
    Engine::Core::App().gameIndex = 0;
    EXPECT_FALSE(grid->IsBlockedWithin(Nav::PackCell(3, 0), 1.0f)) << "Hollowmere ignores the radius";
}

TEST_F(GridQueriesGame, IsClearReachesByDistanceFromTheSubCell) {
    Nav::SetBlockedCellClass(32);
    // Beyond radius 0.5, a blocked sub-cell matters when its centre distance less half a diagonal
    // (0.707) is within the radius. For (2, 0) that is 1.293, so 1.0 is clear and 1.5 is not; for
    // (-2, 1) it is 1.529, just inside 1.6. At 0.5 the sub-cell itself decides, and the neighbour
    // at (1, 0) is ignored.
    const struct {
        std::int32_t bx, by; // the one blocked sub-cell, relative to (2, 2)
        float radius;
        bool clear;
    } cases[] = {
        {0, 0, 0.5f, false}, {1, 0, 0.5f, true},   {0, 1, 0.6f, false}, {-1, 0, 0.6f, false},
        {1, 1, 0.6f, true},  {1, 1, 1.0f, false},  {2, 0, 1.0f, true},  {2, 0, 1.5f, false},
        {2, 2, 2.0f, true},  {-2, 1, 1.6f, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> rows(5, ".....");
        // Rows are indexed by y first. The offset 2 is the middle of the 5 by 5 grid, so offsets
        // must stay within -2..2.
        rows[static_cast<std::size_t>(2 + c.by)][static_cast<std::size_t>(2 + c.bx)] = '#';
        auto grid = GridBuilder().Rows(rows).Build();
        EXPECT_EQ(grid->IsClear(2, 2, c.radius), c.clear)
            << "blocked at (" << c.bx << ", " << c.by << ") radius " << c.radius;
    }
    auto corner = GridBuilder().Rows({"#..", "...", "..."}).Build();
    EXPECT_FALSE(corner->IsClear(0, 1, 5.0f)) << "the span is clipped to the grid";
    EXPECT_TRUE(corner->IsClear(2, 2, 2.0f)) << "(0, 0) lies sqrt(8) - 0.707 > 2 away";
}

} // namespace
