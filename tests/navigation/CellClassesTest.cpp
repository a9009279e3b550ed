/*
 * Checks how declared cell classes turn into blocked cell values, and how those values and the
 * game index decide what Grid::WriteCell stores. The tables and flags are globals shared by the
 * class functions and the grid, so the order of calls within a test matters: defaults are filled
 * in only while no class is declared, and clearing or flushing opens the way for them again. Most
 * checks read the value table through a compact text of its ranges.
 */
#include "navigation/CellClasses.h"

#include "core/AppState.h"
#include "navigation/Grid.h"
#include "navigation/GridResources.h"
#include "support/NavigationFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

// The blocked values as text: "16-127", "7 23 39".
std::string BlockedValues() {
    std::string text;
    int v = 0;
    while (v < 128) {
        if (!Nav::BlockedValueTable[v]) {
            ++v;
            continue;
        }
        int last = v;
        // Extends the run to its last blocked value, so 16 to 127 becomes one range while a lone 7
        // stays a single number.
        while (last + 1 < 128 && Nav::BlockedValueTable[last + 1])
            ++last;
        if (!text.empty())
            text += ' ';
        text += last == v ? std::to_string(v) : std::to_string(v) + "-" + std::to_string(last);
        v = last + 1;
    }
    return text;
}

class CellClasses : public ::testing::Test {
protected:
    NavigationState navigation{1};
};

// Two rules add up. Low four bits other than zero block every value with the same low bits, so 7
// gives 7, 23, 39 and so on. Bit 4 or 5 blocks 16 to 127 as a whole. Class 0x14 meets both: 4
// comes from the first rule, and 20, 36 and the rest vanish into the range.
TEST_F(CellClasses, DeclaredClassesBlockTheirValues) {
    const struct {
        std::uint8_t cellClass;
        const char* blocked;
    } cases[] = {
        {32, "16-127"},
        {7, "7 23 39 55 71 87 103 119"},
        {0, ""},
        {0x84, "4 20 36 52 68 84 100 116"}, // bit 7 counts in neither rule
        {0x14, "4 16-127"},
    };
    for (const auto& c : cases) {
        Nav::ClearBlockedClasses();
        Nav::SetBlockedCellClass(c.cellClass);
        EXPECT_EQ(BlockedValues(), c.blocked) << "class " << int(c.cellClass);
        EXPECT_EQ(Nav::BlockedClassTable[c.cellClass], 1);
        EXPECT_EQ(Nav::BlockedClassesReady, 1);
    }
}

TEST_F(CellClasses, DefaultsPerGameOnlyWhenNothingIsDeclared) {
    Engine::Core::App().gameIndex = 1;
    Nav::EnsureDefaultBlockedClasses();
    EXPECT_EQ(BlockedValues(), "16-127");
    // Without this the classes of game 1 would still count as declared and game 2 would not get
    // its own.
    Nav::ClearBlockedClasses();
    Engine::Core::App().gameIndex = 2;
    Nav::EnsureDefaultBlockedClasses();
    EXPECT_EQ(BlockedValues(), "4 7 16-127");
    EXPECT_EQ(Nav::BlockedClassTable[4], 1);
    EXPECT_EQ(Nav::BlockedClassTable[7], 1);

    Nav::ClearBlockedClasses();
    Nav::SetBlockedCellClass(3);
    Nav::EnsureDefaultBlockedClasses();
    EXPECT_EQ(BlockedValues(), "3 19 35 51 67 83 99 115") << "declared classes stand in for the defaults";
}

TEST_F(CellClasses, UnblockingDerivesTheValuesAgain) {
    Nav::SetBlockedCellClass(32);
    Nav::SetBlockedCellClass(4);
    // Values 20, 36 and so on were blocked by both classes, so they must stay blocked for class 4.
    // Clearing the values of class 32 alone would lose them.
    Nav::UnblockCellClass(32);
    EXPECT_EQ(BlockedValues(), "4 20 36 52 68 84 100 116");
    EXPECT_EQ(Nav::BlockedClassesReady, 1);
    Nav::UnblockCellClass(9); // never declared: nothing changes
    EXPECT_EQ(BlockedValues(), "4 20 36 52 68 84 100 116");
    Nav::UnblockCellClass(4);
    EXPECT_EQ(BlockedValues(), "");
    EXPECT_EQ(Nav::BlockedClassesReady, 0);
    Nav::EnsureDefaultBlockedClasses();
    EXPECT_EQ(BlockedValues(), "16-127") << "with nothing left the defaults come back";
}

// The written byte is a signed change, and the result stops at 0 and 63: 3 - 5 gives 0 and 40 +
// 100 gives 63. Bit 6 survives, as 0x45 + 2 = 0x47 shows. A cell at 32 stays unchanged unless
// writing into blocked cells is on, and even then only the decrease takes effect.
TEST_F(CellClasses, HollowmereWritesAddToTheCost) {
    Engine::Core::App().gameIndex = 0;
    const struct {
        std::uint8_t value;
        std::int8_t delta;
        bool writeIntoBlocked;
        std::uint8_t expected;
    } cases[] = {
        {3, -5, false, 0},   {40, 100, false, 63}, {32, 1, false, 32},     {32, 1, true, 32},
        {32, -1, false, 32}, {32, -1, true, 31},   {0x45, 2, false, 0x47}, {10, 0, false, 10},
    };
    for (const auto& c : cases) {
        auto grid = GridBuilder().Symbol('v', c.value, false).Rows({"v."}).Build();
        Nav::WriteIntoBlockedCells = c.writeIntoBlocked ? 1 : 0;
        // The cast turns -5 into 0xFB; the expected 0 holds only if the grid reads the byte as
        // signed again.
        grid->WriteCell({0.5f, 0.5f, 0}, static_cast<std::uint8_t>(c.delta));
        EXPECT_EQ(grid->EntryAt(0, 0)->value, c.expected) << int(c.value) << " + " << int(c.delta);
        EXPECT_EQ(grid->EntryAt(0, 0)->fixed, 0);
    }
    EXPECT_EQ(Nav::BlockedClassesReady, 0) << "Hollowmere needs no class tables";
}

TEST_F(CellClasses, LaterGamesStoreTheValueUnlessBlocked) {
    auto grid = GridBuilder().Symbol('f', 9, true).Symbol('b', 40, false).Rows({".fb"}).Build();
    // Bit 7 is dropped on storing, so 0x83 becomes 3.
    grid->WriteCell({0.5f, 0.5f, 0}, 0x83);
    EXPECT_EQ(grid->EntryAt(0, 0)->value, 3);
    EXPECT_EQ(Nav::BlockedClassesReady, 1) << "the defaults were applied";
    // Value 9 is not blocked by the defaults, so only the fixed flag can stop this write.
    grid->WriteCell({1.5f, 0.5f, 0}, 5);
    EXPECT_EQ(grid->EntryAt(1, 0)->value, 9) << "fixed sub-cells never change";
    grid->WriteCell({2.5f, 0.5f, 0}, 5);
    EXPECT_EQ(grid->EntryAt(2, 0)->value, 40) << "blocked by class 32";
    Nav::WriteIntoBlockedCells = 1;
    grid->WriteCell({2.5f, 0.5f, 0}, 5);
    EXPECT_EQ(grid->EntryAt(2, 0)->value, 5);
}

TEST_F(CellClasses, WritesOffTheGridOrOnItsFarEdgeDoNothing) {
    // With its origin at (1, 1) the grid covers 1 up to but not including 3 on both axes. A
    // coordinate of exactly 3.0 is outside, while 2.99 still falls into the last sub-cell.
    auto grid = GridBuilder().Origin(1, 1).Rows({"..", ".."}).Build();
    const Engine::Math::Vec3 points[] = {{3.0f, 1.5f, 0}, {1.5f, 3.0f, 0}, {0.5f, 1.5f, 0}, {9, 9, 0}};
    for (const auto& p : points)
        grid->WriteCell(p, 7);
    for (const Nav::CellEntry& entry : grid->entries)
        EXPECT_EQ(entry.value, 0);
    EXPECT_EQ(Nav::BlockedClassesReady, 0) << "nothing was looked at";
    grid->WriteCell({2.99f, 2.99f, 0}, 7);
    EXPECT_EQ(grid->EntryAt(1, 1)->value, 7);
}

TEST_F(CellClasses, FlushClearsTablesAndFlags) {
    Nav::SetBlockedCellClass(7);
    Nav::WriteIntoBlockedCells = 1;
    Nav::FlushPendingGrids();
    EXPECT_EQ(BlockedValues(), "");
    EXPECT_EQ(Nav::BlockedClassTable[7], 0);
    EXPECT_EQ(Nav::BlockedClassesReady, 0);
    EXPECT_EQ(Nav::WriteIntoBlockedCells, 0);
}

} // namespace
