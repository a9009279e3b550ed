/*
 * Loads grid sets, grids and cell payloads from an archive built in each test, then checks the
 * objects, the global lists and the log. A set request pulls in its grids, and each grid pulls in
 * its payload; cells are decoded in a separate step afterwards. The loader caches what it has
 * read, while the navigation globals own the objects, so unloading has to clear both sides. A
 * damaged grid or payload is fatal, whereas an unreadable set just leaves a null slot. All loaded
 * objects are tied to one loader until a flush.
 */
#include "navigation/GridResources.h"

#include "navigation/CellClasses.h"
#include "navigation/NavigationArchive.h"
#include "navigation/NetworkResources.h"
#include "support/ByteWriter.h"
#include "support/NavigationWriters.h"

#include <cmath>
#include <limits>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t SetKey = 0x4000;
// Tests count upwards from this key, so the gap before PayloadKey must stay larger than the
// longest case table.
constexpr std::uint32_t GridKey = 0x4100;
constexpr std::uint32_t PayloadKey = 0x4200;
constexpr std::uint32_t Missing = 0x7FFF0000; // neither a key nor a data offset of the archive

using GridResources = NavigationArchiveTest;

TEST_F(GridResources, SetQueuesGridsWhosePayloadsResolve) {
    BigWriter big;
    // 20 bytes: two items and four bytes that are not an item.
    ByteWriter set;
    // Items are eight bytes, so 20 bytes hold two of them and the remainder is dropped. GridKey +
    // 2 has no entry in the archive, and reading it as a grid would end the program.
    set.Bytes(GridSetResource({GridKey, GridKey + 1})).U32(GridKey + 2);
    big.Entry(SetKey, set.Data());
    PayloadWriter payload;
    // Add returns the offset of the cell within the payload, which the grid header then lists for
    // its single cell.
    const std::uint32_t at = payload.Add(UniformCell(2, 9));
    big.Entry(GridKey,
              GridHeaderWriter().PayloadKey(PayloadKey).Size(1, 1).Subdivision(2).Offsets({at}).Bytes());
    big.Entry(GridKey + 1, GridHeaderWriter().Size(0, 0).Level(3.5f).Origin(-4.0f, 8.0f).Bytes());
    big.Entry(PayloadKey, payload.Bytes());
    Open(big);

    Nav::GridSet* grids = nullptr;
    Load(SetKey, &grids, Nav::ReadGridSet);
    ASSERT_NE(grids, nullptr);
    ASSERT_EQ(grids->grids.size(), 2u);
    Nav::Grid* first = grids->grids[0];
    Nav::Grid* second = grids->grids[1];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->width, 1);
    EXPECT_EQ(first->subdivision, 2);
    ASSERT_NE(first->payload, nullptr);
    EXPECT_EQ(first->payload->bytes, payload.Bytes());
    // One cell with subdivision 2 gives 1 * 1 * 2 * 2 = 4 entries, and there is one search node
    // for each.
    EXPECT_EQ(first->entries.size(), 4u);
    EXPECT_EQ(first->searchNodes.size(), 4u);
    EXPECT_EQ(first->entries[0].value, 0) << "cells are decoded later";
    EXPECT_EQ(second->level, 3.5f);
    EXPECT_EQ(second->originX, -4.0f);
    EXPECT_EQ(second->originY, 8.0f);
    EXPECT_TRUE(second->entries.empty());
    EXPECT_EQ(second->payload, nullptr) << "payload key 0 names nothing";

    EXPECT_EQ(Nav::GridSets.size(), 1u);
    EXPECT_EQ(Nav::OwnedGrids.size(), 2u);
    EXPECT_EQ(Nav::CellPayloads.size(), 1u);
    // The first load records the loader as the backend. Loading does not make a grid live; that
    // list stays empty.
    EXPECT_EQ(Nav::GridBackend, loader.get());
    EXPECT_TRUE(Nav::LiveGrids.empty());

    Nav::DecodeAllGridCells(grids);
    for (const Nav::CellEntry& entry : first->entries) {
        EXPECT_EQ(entry.value, 9);
        EXPECT_EQ(entry.fixed, 1);
    }

    // A second set naming the same grid gets the cached grid.
    Nav::Grid* again = nullptr;
    // This asks for the grid by its own key. The cache answers, so no second object is added to
    // the owned grids.
    Load(GridKey, &again, Nav::ReadGrid);
    EXPECT_EQ(again, first);
    EXPECT_EQ(Nav::OwnedGrids.size(), 2u);
}

TEST_F(GridResources, SetItemsWithoutGridsKeepNoStorage) {
    BigWriter big;
    constexpr std::uint32_t Tex = 0x7865742E;
    // Each item fails for a different reason: the first has the grid tag but key 0, the second a
    // usable key under another tag. GridKey has no entry here, so trying to load it would be
    // fatal.
    big.Entry(SetKey, GridSetResource({{0, GridItemTag}, {GridKey, Tex}}));
    Open(big);
    Nav::GridSet* grids = nullptr;
    Load(SetKey, &grids, Nav::ReadGridSet);
    ASSERT_NE(grids, nullptr);
    EXPECT_TRUE(grids->grids.empty());
    EXPECT_EQ(grids->grids.capacity(), 0u);
    EXPECT_EQ(Nav::GridSets.size(), 1u) << "the empty set stays listed";
    EXPECT_TRUE(Nav::OwnedGrids.empty());
}

TEST_F(GridResources, UnreadableSetIsNullWithoutMessage) {
    BigWriter big;
    big.Entry(1, std::string_view("x"));
    Open(big);
    // The slot starts as a non-null dummy, so a null result proves that the reader wrote to it. It
    // must not be dereferenced.
    Nav::GridSet* grids = reinterpret_cast<Nav::GridSet*>(1);
    Load(Missing, &grids, Nav::ReadGridSet);
    EXPECT_EQ(grids, nullptr);
    EXPECT_TRUE(Nav::GridSets.empty());
    EXPECT_EQ(ReadLog(), "");
}

TEST_F(GridResources, LevelOutsideItsRangeIsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The limits of -500 and 500 are themselves kept. Anything beyond them, infinity and NaN are
    // replaced by 0 without rejecting the grid.
    const struct {
        float stored;
        float expected;
    } cases[] = {{600.0f, 0.0f},   {-500.5f, 0.0f},    {inf, 0.0f},     {nan, 0.0f},
                 {500.0f, 500.0f}, {-500.0f, -500.0f}, {12.25f, 12.25f}};
    BigWriter big;
    std::uint32_t key = GridKey;
    for (const auto& c : cases)
        big.Entry(key++, GridHeaderWriter().Level(c.stored).Bytes());
    Open(big);
    // The keys restart so that the second loop pairs each grid with the case that wrote it.
    key = GridKey;
    for (const auto& c : cases) {
        Nav::Grid* grid = nullptr;
        Load(key++, &grid, Nav::ReadGrid);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->level, c.expected) << "stored " << c.stored;
    }
}

TEST_F(GridResources, SmallestValidHeaders) {
    BigWriter big;
    big.Entry(GridKey, GridHeaderWriter().Size(0, 5).Bytes());                 // no cells, 37 bytes
    // Three cells add 3 * 4 = 12 bytes of offsets to the 37 fixed bytes, and the three trailing
    // bytes come after those. The writer fills offsets that are not given with 0xFFFFFFFF, which
    // the reader keeps as they are.
    big.Entry(GridKey + 1, GridHeaderWriter().Size(3, 1).Trailing(3).Bytes()); // extra bytes ignored
    Open(big);
    Nav::Grid* empty = nullptr;
    Load(GridKey, &empty, Nav::ReadGrid);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->height, 5);
    EXPECT_TRUE(empty->cellOffsets.empty());
    EXPECT_TRUE(empty->entries.empty());
    Nav::Grid* wide = nullptr;
    Load(GridKey + 1, &wide, Nav::ReadGrid);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->cellOffsets, (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(GridResources, BadHeadersEndTheProgramWithTheRequestKey) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each header breaks one rule: length, finite origin, sizes that are not negative and match
    // their repeated copy, zero reserved fields, positive subdivision, or one offset per cell. A 2
    // by 2 grid needs four offsets, so three are too few. The last case asks for 127 * 127 * 1041
    // = 16,790,289 sub-cells.
    const struct {
        const char* name;
        GridHeaderWriter header;
    } cases[] = {
        {"one byte short", GridHeaderWriter().TruncateTo(36)},
        {"origin x NaN", GridHeaderWriter().Origin(nan, 0)},
        {"origin y infinite", GridHeaderWriter().Origin(0, std::numeric_limits<float>::infinity())},
        {"negative width", GridHeaderWriter().Size(-1, 0).Offsets({})},
        {"negative height", GridHeaderWriter().Size(0, -2).Offsets({})},
        {"width repeated differently", GridHeaderWriter().Size(1, 1).Repeated(2, 1)},
        {"height repeated differently", GridHeaderWriter().Size(1, 1).Repeated(1, 0)},
        {"first reserved field", GridHeaderWriter().Reserved(1, 0)},
        {"second reserved field", GridHeaderWriter().Reserved(0, -1)},
        {"subdivision 0", GridHeaderWriter().Subdivision(0)},
        {"subdivision 0x80 (negative)", GridHeaderWriter().Subdivision(-128)},
        {"one offset missing", GridHeaderWriter().Size(2, 2).Offsets({0, 0, 0})},
        // 127 * 127 * 1041 sub-cells: beyond the cap, refused before anything is allocated.
        {"too many sub-cells", GridHeaderWriter().Size(1041, 1).Subdivision(127)},
    };
    BigWriter big;
    std::uint32_t key = GridKey;
    for (const auto& c : cases)
        big.Entry(key++, c.header.Bytes());
    Open(big);
    key = GridKey;
    for (const auto& c : cases) {
        // The log is compared as a whole, so it is reopened to hold the message of this case
        // alone.
        Engine::Log::Close();
        ASSERT_TRUE(Engine::Log::Open());
        Nav::Grid* grid = nullptr;
        // The request is queued by hand because Load would let the exit exception escape.
        Engine::Resource::Requests::Enqueue(key, &grid, Nav::ReadGrid);
        EXPECT_EQ(
            ResolveExpectingExit(),
            Engine::Log::Format("[critical] Invalid or unsupported navigation grid resource 0x%08X\n", key))
            << c.name;
        // A refused grid must leave nothing behind: the slot is null, no grid is owned, and the
        // request has left the queue. Otherwise the next case would start with the old request.
        EXPECT_EQ(grid, nullptr) << c.name;
        EXPECT_TRUE(Nav::OwnedGrids.empty()) << c.name;
        EXPECT_EQ(Engine::Resource::Requests::Count(), 0u) << c.name;
        ++key;
    }
}

TEST_F(GridResources, UnreadableGridAndPayloadEndTheProgram) {
    BigWriter big;
    // This grid header is valid, so the second request gets past the header checks and fails only
    // at the payload.
    big.Entry(GridKey, GridHeaderWriter().PayloadKey(Missing).Bytes());
    Open(big);
    Nav::Grid* grid = nullptr;
    Engine::Resource::Requests::Enqueue(Missing, &grid, Nav::ReadGrid);
    EXPECT_EQ(ResolveExpectingExit(), "[critical] Cannot read navigation grid resource 0x7FFF0000\n");

    // A fresh log keeps the first message out of the second comparison.
    Engine::Log::Close();
    ASSERT_TRUE(Engine::Log::Open());
    Engine::Resource::Requests::Enqueue(GridKey, &grid, Nav::ReadGrid);
    EXPECT_EQ(ResolveExpectingExit(), "[critical] Cannot read navigation cell payload 0x7FFF0000\n");
    EXPECT_TRUE(Nav::CellPayloads.empty());
}

TEST_F(GridResources, EmptyPayloadIsFourZeroBytes) {
    BigWriter big;
    big.Entry(GridKey, GridHeaderWriter().PayloadKey(PayloadKey).Bytes());
    // The entry exists but has no bytes, which is not the same as a missing payload and is not
    // fatal.
    big.Entry(PayloadKey, std::string_view());
    Open(big);
    Nav::Grid* grid = nullptr;
    Load(GridKey, &grid, Nav::ReadGrid);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(grid->payload, nullptr);
    EXPECT_EQ(grid->payload->bytes, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(GridResources, SecondLoaderIsRefusedWhileGridObjectsExist) {
    BigWriter big;
    big.Entry(SetKey, GridSetResource({GridKey}));
    big.Entry(GridKey, GridHeaderWriter().Bytes());
    Open(big);
    Nav::GridSet* grids = nullptr;
    Load(SetKey, &grids, Nav::ReadGridSet);

    // Both loaders read the same archive, so only the identity of the loader can cause the
    // refusal.
    Engine::Resource::GameResourceLoader other(&archive);
    Nav::GridSet* second = nullptr;
    Engine::Resource::Requests::Enqueue(SetKey, &second, Nav::ReadGridSet);
    EXPECT_THROW(Engine::Resource::Requests::Resolve(other), NavigationExit);
    EXPECT_EQ(ReadLog(),
              "[critical] Navigation resources cannot mix loader backends within a live session\n");
    // The refused request has not added a set, and the one from the first loader is still listed.
    EXPECT_EQ(Nav::GridSets.size(), 1u);

    // Once everything is flushed, another loader may take over.
    Nav::FlushPendingGrids();
    // The flush clears the recorded backend, which is what lets the other loader in.
    EXPECT_EQ(Nav::GridBackend, nullptr);
    Engine::Resource::Requests::Enqueue(SetKey, &second, Nav::ReadGridSet);
    Engine::Resource::Requests::Resolve(other);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(Nav::GridBackend, &other);
    // The second loader is a local and dies at the end of this test, before the fixture releases
    // its state. The navigation objects must therefore go while it still exists.
    NavigationState::ReleaseAll();
}

TEST_F(GridResources, UnloadReleasesLiveGridsAndTheirCacheEntries) {
    BigWriter big;
    PayloadWriter payload;
    const std::uint32_t at = payload.Add(UniformCell(1, 1));
    big.Entry(SetKey, GridSetResource({GridKey, GridKey + 1}));
    big.Entry(GridKey, GridHeaderWriter().PayloadKey(PayloadKey).Size(1, 1).Offsets({at}).Bytes());
    big.Entry(GridKey + 1, GridHeaderWriter().Bytes());
    big.Entry(PayloadKey, payload.Bytes());
    Open(big);
    Nav::GridSet* grids = nullptr;
    Load(SetKey, &grids, Nav::ReadGridSet);
    ASSERT_NE(grids, nullptr);
    Nav::Grid* live = grids->grids[0];
    Nav::Grid* notLive = grids->grids[1];
    // Only the first grid is made live, because unloading the set treats live grids and other
    // grids differently.
    Nav::LiveGrids = {live};
    // The cache is searched by resolved key, not by the key in the archive. The identities are
    // taken before the unload so that the later checks ask for exactly what was cached.
    const std::uint32_t gridIdentity = loader->ResolveKey(GridKey);
    const std::uint32_t setIdentity = loader->ResolveKey(SetKey);
    const std::uint32_t payloadIdentity = loader->ResolveKey(PayloadKey);
    ASSERT_TRUE(loader->FindLoaded(gridIdentity).has_value());

    // The address of the pointer is passed so that the unload can null it.
    Nav::UnloadGridSet(&grids);
    EXPECT_EQ(grids, nullptr);
    EXPECT_TRUE(Nav::LiveGrids.empty());
    EXPECT_TRUE(Nav::GridSets.empty());
    EXPECT_TRUE(Nav::CellPayloads.empty());
    ASSERT_EQ(Nav::OwnedGrids.size(), 1u) << "a grid that was not live stays until the flush";
    // This pointer is still usable because the grid has kept its owner; its cache entry, checked
    // below, has stayed as well.
    EXPECT_EQ(Nav::OwnedGrids[0].get(), notLive);
    EXPECT_FALSE(loader->FindLoaded(gridIdentity).has_value());
    EXPECT_FALSE(loader->FindLoaded(setIdentity).has_value());
    EXPECT_FALSE(loader->FindLoaded(payloadIdentity).has_value());
    EXPECT_TRUE(loader->FindLoaded(loader->ResolveKey(GridKey + 1)).has_value());

    // The class table and the write flag are set first so that the flush has something to reset.
    Nav::SetBlockedCellClass(32);
    Nav::WriteIntoBlockedCells = 1;
    Nav::FlushPendingGrids();
    EXPECT_TRUE(Nav::OwnedGrids.empty());
    EXPECT_EQ(loader->CachedCount(), 0u);
    EXPECT_EQ(Nav::GridBackend, nullptr);
    EXPECT_EQ(Nav::BlockedClassesReady, 0);
    EXPECT_EQ(Nav::WriteIntoBlockedCells, 0);
    EXPECT_EQ(Nav::BlockedValueTable[32], 0);
}

// A damaged set naming one grid twice registers it twice; unloading releases it once and leaves no
// pointer to it anywhere.
TEST_F(GridResources, GridNamedTwiceIsReleasedOnce) {
    BigWriter big;
    PayloadWriter payload;
    const std::uint32_t at = payload.Add(UniformCell(1, 1));
    big.Entry(SetKey, GridSetResource({GridKey, GridKey}));
    // The second set shares the grid itself, while the grid at GridKey + 1 shares only the
    // payload. This separates releasing a grid from releasing its payload.
    big.Entry(SetKey + 1, GridSetResource({GridKey}));
    big.Entry(GridKey, GridHeaderWriter().PayloadKey(PayloadKey).Size(1, 1).Offsets({at}).Bytes());
    big.Entry(GridKey + 1, GridHeaderWriter().PayloadKey(PayloadKey).Size(1, 1).Offsets({at}).Bytes());
    big.Entry(PayloadKey, payload.Bytes());
    Open(big);
    Nav::GridSet* twice = nullptr;
    Nav::GridSet* other = nullptr;
    Nav::Grid* sharer = nullptr;
    Load(SetKey, &twice, Nav::ReadGridSet);
    Load(SetKey + 1, &other, Nav::ReadGridSet);
    Load(GridKey + 1, &sharer, Nav::ReadGrid);
    ASSERT_NE(twice, nullptr);
    ASSERT_EQ(twice->grids[0], twice->grids[1]);
    ASSERT_EQ(other->grids[0], twice->grids[0]);
    ASSERT_EQ(sharer->payload, twice->grids[0]->payload) << "one payload key, one cached payload";
    // The doubled grid is listed twice here too, so removing just the first match would leave a
    // dangling pointer.
    Nav::LiveGrids = {twice->grids[0], twice->grids[1], sharer};

    Nav::UnloadGridSet(&twice);
    EXPECT_EQ(Nav::LiveGrids, (std::vector<Nav::Grid*>{sharer}));
    // The other set keeps its slot, but the slot is nulled, so code walking a set has to expect
    // null grids.
    EXPECT_EQ(other->grids[0], nullptr);
    // The one left is the sharer.
    EXPECT_EQ(Nav::OwnedGrids.size(), 1u);
    ASSERT_EQ(Nav::CellPayloads.size(), 1u) << "the payload another grid uses stays";
    // Decoding reads the shared payload after the unload and shows that its bytes are still there.
    sharer->DecodeCells();
    EXPECT_EQ(sharer->entries[0].value, 1);
    // The set now holds nothing but a null grid, and unloading it must cope with that.
    Nav::UnloadGridSet(&other);
    EXPECT_EQ(Nav::GridSets.size(), 0u);
}

} // namespace
