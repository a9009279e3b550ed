/*
 * Checks the tables that turn script ids into handler slots, and the handlers sitting in those
 * slots. An id goes through IdMapEntry to a slot, IdOfSlot leads back from a table number and slot
 * to the id, and SetLibrarySlot exchanges the handler a slot holds. The first tests compare fixed
 * numbers; the last looks at the operator and library tables as the fixture's set-up leaves them.
 * The tables are shared state, so the test that writes a slot puts the old handler back.
 */
#include "ai/MachineFixture.h"

#include "ai/machine/IdMap.h"
#include "ai/natives/LibraryIds.h"

#include <map>
#include <set>

namespace {

using namespace Karnwick::Testing;
namespace AI = Engine::AI;

using IdMapTest = MachineTest;

TEST_F(IdMapTest, LibraryIdTableHoldsItsGroups) {
    std::set<std::uint16_t> distinct;
    for (const AI::LibraryIdEntry& entry : AI::LibraryIdTable) {
        distinct.insert(entry.id);
        EXPECT_EQ(entry.zero, 0);
    }
    // A set drops repeats, so an id listed twice would lower this count.
    EXPECT_EQ(distinct.size(), 1451u);
    struct Group {
        std::uint16_t first, last;
        std::size_t count;
    } const groups[] = {{4096, 4260, 46},   {6000, 6514, 118},  {7000, 7119, 45},    {8000, 8514, 268},
                        {9500, 9515, 16},   {10000, 10525, 83}, {11000, 11305, 138}, {12000, 12671, 122},
                        {13000, 13654, 86}, {14000, 14001, 2},  {15000, 15902, 285}, {16000, 16604, 148},
                        {17550, 17556, 6},  {18000, 18305, 82}, {19000, 19005, 6}};
    std::size_t total = 0;
    for (const Group& g : groups) {
        const auto first = distinct.lower_bound(g.first);
        const auto end = distinct.upper_bound(g.last);
        EXPECT_EQ(static_cast<std::size_t>(std::distance(first, end)), g.count) << g.first;
        EXPECT_EQ(*first, g.first);
        EXPECT_EQ(*std::prev(end), g.last);
        total += g.count;
    }
    // The ranges don't overlap, so equal totals leave no id in a gap such as 4261 to 5999.
    EXPECT_EQ(total, 1451u) << "every id is in a group";
    // Slot order, not id order.
    EXPECT_EQ(AI::LibraryIdTable[0].id, 4096);
    EXPECT_EQ(AI::LibraryIdTable[1450].id, 16311);
}

TEST_F(IdMapTest, MapEntries) {
    struct Entry {
        std::uint32_t id;
        std::uint16_t value;
    } const entries[] = {
        {1, 0},        {2, 1},        {8, 7},     {9, 0},    {16, 16},   {19, 0},    {20, 8},    {27, 15},
        {28, 19},      {29, 20},      {30, 0},    {31, 21},  {32, 0},    {33, 1},    {35, 0},    {36, 0},
        {44, 10},      {50, 28},      {51, 16},   {52, 27},  {124, 17},  {131, 24},  {132, 25},  {133, 26},
        {512, 0},      {523, 11},     {550, 12},  {564, 26}, {2048, 0},  {2057, 9},  {2100, 10}, {2110, 20},
        {2111, 75},    {2200, 21},    {2230, 51}, {2303, 0}, {2304, 55}, {2412, 70}, {2600, 74}, {4096, 0},
        {16311, 1450}, {19005, 1353}, {5000, 0},
    };
    // Zero has two meanings here: 4096 really sits in slot 0, while 5000 has no slot and also
    // gives 0.
    for (const Entry& e : entries)
        EXPECT_EQ(AI::IdMapEntry(e.id), e.value) << e.id;
    EXPECT_EQ(AI::IdMapEntry(19006), 0) << "past the map";
    EXPECT_EQ(AI::IdMap.size(), 19006u);
}

TEST_F(IdMapTest, SlotsAndIds) {
    EXPECT_EQ(AI::IdOfSlot(2, 75), 2111);
    EXPECT_EQ(AI::IdOfSlot(2, 5), 2053);
    EXPECT_EQ(AI::IdOfSlot(2, 76), -1);
    EXPECT_EQ(AI::IdOfSlot(3, 1450), 16311);
    EXPECT_EQ(AI::IdOfSlot(3, 1451), -1);
    EXPECT_EQ(AI::IdOfSlot(4, 26), 564);
    EXPECT_EQ(AI::IdOfSlot(4, 27), -1);
    EXPECT_EQ(AI::IdOfSlot(5, 0), -1);
    // Going from slot to id to slot must return to the start, which two slots sharing an id
    // couldn't both do.
    for (std::uint16_t slot = 0; slot < AI::LibrarySlotCount; ++slot)
        ASSERT_EQ(AI::IdMapEntry(static_cast<std::uint32_t>(AI::IdOfSlot(3, slot))), slot);

    // Storing returns what the slot held; out of range stores nothing.
    const AI::Handler handler = [](AI::Node* node) { return node + 1; };
    EXPECT_EQ(AI::SetLibrarySlot(4, 27, handler), nullptr);
    EXPECT_EQ(AI::SetLibrarySlot(1, 0, handler), nullptr);
    // The second call restores the slot, and its return value shows that the first one stored the
    // handler.
    const AI::Handler previous = AI::SetLibrarySlot(4, 20, handler);
    EXPECT_EQ(AI::SetLibrarySlot(4, 20, previous), handler);
}

TEST_F(IdMapTest, TheSetUpRegistersTheMachinesOperators) {
    EXPECT_TRUE(AI::MachineIsSetUp());
    EXPECT_EQ(AI::Regs.headerKind, 19);
    EXPECT_EQ(AI::Regs.endKind, 20);
    for (std::uint16_t slot = 0; slot < AI::OperatorSlotCount; ++slot) {
        const bool leftToOthers = slot == 6 || slot == 51 || slot == 75;
        // Comparing the two conditions fails both for an empty slot outside the three and for a
        // filled one among them.
        EXPECT_EQ(AI::OperatorTable[slot] == nullptr, leftToOthers) << slot;
    }
    EXPECT_NE(AI::LibraryTable[AI::IdMapEntry(4127)], nullptr);
    EXPECT_NE(AI::LibraryTable[AI::IdMapEntry(4128)], nullptr);
    // Slots 12 and 18 share one handler.
    EXPECT_EQ(AI::OperatorTable[12], AI::OperatorTable[18]);
}

} // namespace
