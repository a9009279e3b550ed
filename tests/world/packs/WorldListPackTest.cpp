// Reading ".wol" list packs: nested lists, lists naming themselves or each other in a cycle, ignored
// tags, unreadable packs, variant filtering; and the special-world and variant rules.
#include "world/packs/WorldListPack.h"

#include "world/packs/PackFixture.h"

#include <set>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace World = Engine::World;

constexpr std::uint32_t ListA = 0x3A000100;
constexpr std::uint32_t ListB = 0x3A000200;
constexpr std::uint32_t ListC = 0x3A000300;

class WorldListPackTest : public PackTest {};

TEST_F(WorldListPackTest, ListsAreReadWithTheirNestedListsAndEachListOnlyOnce) {
    // Stored as plain entries, so that every list can be read by its key.
    archive.Chained(ListA, WorldListWriter().World(0x10).Item(0x11, ".gao").List(ListA).List(ListB).Bytes());
    archive.Chained(ListB, WorldListWriter().World(0x20).List(ListC).World(0x21).Bytes());
    archive.Chained(ListC, WorldListWriter().World(0x30).List(ListA).Bytes());
    archive.Chained(0x3A000400, WorldListWriter().List(ListC).World(0x40).Bytes());
    archive.Chained(0x3A000500, WorldListWriter().Item(0x50, ".gao").Bytes());
    Mount();

    const struct {
        std::uint32_t key;
        std::uint32_t result;
        std::set<std::uint32_t> keys;
    } cases[] = {
        // The last item is a nested list: its result stands; the cycle A -> B -> C -> A ends wherever
        // it is entered. A world after the last nested list is the pack's world.
        {ListA, 0x21, {0x10, 0x20, 0x21, 0x30}}, {ListB, 0x21, {0x10, 0x20, 0x21, 0x30}},
        {ListC, 0x21, {0x10, 0x20, 0x21, 0x30}}, {0x3A000400, 0x40, {0x10, 0x20, 0x21, 0x30, 0x40}},
        {0x3A000500, World::NoListedWorld, {}},  {0x3A000580, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        std::set<std::uint32_t> keys;
        EXPECT_EQ(World::ReadWorldListPack(c.key, keys), c.result);
        EXPECT_EQ(keys, c.keys);
    }
}

TEST_F(WorldListPackTest, ExcludedVariantsAreSkippedOnlyWhenTheArchiveCarriesWorldLists) {
    const std::uint32_t chosen = 0xEE001202, other = 0xEE001203;
    archive.Chained(ListA, WorldListWriter().World(chosen).World(other).Bytes());
    archive.World(0x3A000900, {0x10});
    Mount();
    World::VariantMap()[0x0012] = 2;
    std::set<std::uint32_t> keys;
    EXPECT_EQ(World::ReadWorldListPack(ListA, keys), chosen);
    EXPECT_EQ(keys, (std::set<std::uint32_t>{chosen}));

    vur::Archive::WorldList().clear();
    keys.clear();
    EXPECT_EQ(World::ReadWorldListPack(ListA, keys), other);
    EXPECT_EQ(keys, (std::set<std::uint32_t>{chosen, other}));
}

TEST(PackRulesTest, SpecialWorldsAndVariantsFollowTheModeAndTheVariantMap) {
    const struct {
        std::uint32_t key;
        bool selected[4];
    } specials[] = {
        {World::SpecialWorldA, {false, true, true, false}},
        {World::SpecialWorldB, {false, true, false, true}},
        {0x1F000F70, {true, true, true, true}},
    };
    for (const auto& c : specials)
        for (int mode = 0; mode < 4; ++mode)
            EXPECT_EQ(World::SpecialWorldSelected(c.key, mode), c.selected[mode])
                << std::hex << c.key << " " << mode;

    World::VariantMap()[0x0012] = 2;
    World::VariantMap()[0x0013] = -1;
    EXPECT_EQ(World::VariantState(0x3A001202), 0);
    EXPECT_EQ(World::VariantState(0xEE001202), 1);
    EXPECT_EQ(World::VariantState(0xEE001203), 2);
    EXPECT_EQ(World::VariantState(0xEE001305), 1) << "-1 excludes nothing";
    EXPECT_EQ(World::VariantState(0xEE001405), 1) << "a slot the map lacks";
    World::ResetPackState();
    EXPECT_EQ(World::VariantState(0xEE001203), 1);
}

} // namespace
