/*
 * Follows a world's navigation data from registration to unloading: grids become live, network
 * sets are merged into an aggregate that borrows their networks, and both are given back. The
 * fixture puts its objects straight into the global owning lists, so no archive is read, and sets
 * refer to those objects by plain pointer. Fatal errors surface as a NavigationExit exception,
 * except in the last test, which lets a child process really end.
 */
#include "navigation/WorldNavigation.h"

#include "core/Log.h"
#include "navigation/Fatal.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "support/NavigationFixtures.h"
#include "support/NavigationWriters.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

class WorldNavigation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }

    // A grid owned by the navigation lists whose one cell decodes to the value.
    Nav::Grid* OwnedGrid(std::uint8_t value) {
        auto grid = GridBuilder().Rows({".."}).Build();
        auto payload = std::make_unique<Nav::CellPayload>();
        PayloadWriter writer;
        // The first offset points at the bytes just added to the payload; the second marks a cell
        // that has none.
        grid->cellOffsets = {writer.Add(UniformCell(1, value)), Nav::Grid::CellNotStored};
        payload->bytes = writer.Bytes();
        // Taken before the payload is moved into the list, since the local pointer is null after
        // that. The move changes the owner and not the address, so the grid's pointer stays good
        // for as long as the list keeps the payload.
        grid->payload = payload.get();
        Nav::CellPayloads.push_back(std::move(payload));
        Nav::OwnedGrids.push_back(std::move(grid));
        return Nav::OwnedGrids.back().get();
    }
    // The set gets plain pointers; the grids themselves must already be in OwnedGrids, or a null
    // to stand for one that did not resolve.
    Nav::GridSet* OwnedSet(std::vector<Nav::Grid*> grids) {
        Nav::GridSets.push_back(std::make_unique<Nav::GridSet>());
        Nav::GridSets.back()->grids = std::move(grids);
        return Nav::GridSets.back().get();
    }
    Nav::NetworkSet* OwnedNetworks(int count) {
        Nav::NetworkSets.push_back(std::make_unique<Nav::NetworkSet>());
        Nav::NetworkSet* set = Nav::NetworkSets.back().get();
        for (int i = 0; i < count; ++i) {
            // Growing the list moves the owning pointers and not the networks, so addresses stored
            // in the set earlier in the loop remain valid.
            Nav::Networks.push_back(std::make_unique<Nav::Network>());
            set->networks.push_back(Nav::Networks.back().get());
        }
        return set;
    }

    TempFolder folder;
    NavigationState navigation{1};
};

TEST_F(WorldNavigation, RegistrationMakesGridsLiveAndDecodesThem) {
    Nav::Grid* a = OwnedGrid(5);
    Nav::Grid* b = OwnedGrid(7);
    Nav::GridSet* first = OwnedSet({a});
    Nav::GridSet* second = OwnedSet({b});
    Nav::RegisterWorldGrids(first);
    Nav::RegisterWorldGrids(second);
    // A world without grids passes null, which changes nothing.
    Nav::RegisterWorldGrids(nullptr);
    EXPECT_EQ(Nav::LiveGrids, (std::vector<Nav::Grid*>{a, b}));
    EXPECT_EQ(a->EntryAt(0, 0)->value, 5);
    EXPECT_EQ(b->EntryAt(0, 0)->value, 7);
    // Both grids are built from the same rows and cover this point; the one registered first wins.
    EXPECT_EQ(Nav::FindGridAt({1.5f, 0.5f, 0}), a);

    // One null slot is fatal even though the other grid in the set is good.
    Nav::GridSet* unresolved = OwnedSet({a, nullptr});
    EXPECT_THROW(Nav::RegisterWorldGrids(unresolved), NavigationExit);
    EXPECT_EQ(ReadLog(), "[critical] World navigation grid did not resolve before registration\n");
}

TEST_F(WorldNavigation, NetworksMergeIntoABorrowingAggregate) {
    Nav::NetworkSet* first = OwnedNetworks(2);
    Nav::NetworkSet* second = OwnedNetworks(1);
    Nav::NetworkSet* super = nullptr;
    // A null destination makes the call create the aggregate; later calls append to it. Two
    // networks and then one give three, in merge order.
    Nav::MergeWorldNetworks(first, &super);
    ASSERT_NE(super, nullptr);
    EXPECT_EQ(super->owning, 0);
    EXPECT_EQ(Nav::NetworkSets.size(), 3u) << "the aggregate is listed";
    Nav::MergeWorldNetworks(second, &super);
    EXPECT_EQ(super->networks,
              (std::vector<Nav::Network*>{first->networks[0], first->networks[1], second->networks[0]}));
    // The destination is refused because it is not a borrowed aggregate, and its size of 2 below
    // shows that nothing was appended first.
    EXPECT_THROW(Nav::MergeWorldNetworks(second, &first), NavigationExit) << "a set read from a resource";
    EXPECT_EQ(ReadLog(), "[critical] Navigation network merge requires a borrowed aggregate destination\n");
    EXPECT_EQ(first->networks.size(), 2u);
}

TEST_F(WorldNavigation, UnloadReleasesTheWorldsNetworksAndGrids) {
    Nav::NetworkSet* kept = OwnedNetworks(1);
    Nav::NetworkSet* networks = OwnedNetworks(2);
    Nav::Grid* grid = OwnedGrid(1);
    Nav::GridSet* grids = OwnedSet({grid});
    Nav::RegisterWorldGrids(grids);
    // Unlike UnloadNetworkSet, this also removes the networks the set names: three are listed
    // before and one after, the one of the other set. Both pointers are passed by address so that
    // they can be cleared.
    Nav::UnloadWorldNavigation(&networks, &grids);
    EXPECT_EQ(networks, nullptr);
    EXPECT_EQ(grids, nullptr);
    EXPECT_EQ(Nav::NetworkSets.size(), 1u);
    EXPECT_EQ(Nav::NetworkSets[0].get(), kept);
    EXPECT_EQ(Nav::Networks.size(), 1u);
    EXPECT_EQ(Nav::Networks[0].get(), kept->networks[0]);
    EXPECT_TRUE(Nav::LiveGrids.empty());
    EXPECT_TRUE(Nav::OwnedGrids.empty());
    EXPECT_TRUE(Nav::GridSets.empty());
    EXPECT_TRUE(Nav::CellPayloads.empty());
}

// The one test of the real ending: the line is on disk and the process ends with code 1.
TEST(NavigationFatalDeathTest, CriticalFailureEndsTheProgramAfterItsLine) {
    TempFolder folder;
    // The statement runs in a child process, since it must not end the test program. The log it
    // writes is on disk, so the parent can read it afterwards.
    EXPECT_EXIT(
        {
            Nav::SetFatalExitForTesting(nullptr);
            Engine::Log::Open();
            Nav::ReportGridFailure("Invalid or unsupported navigation grid resource 0x%08X", 0xABC);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(ReadLog(folder.Path()),
              "[critical] Invalid or unsupported navigation grid resource 0x00000ABC\n");
}

} // namespace
