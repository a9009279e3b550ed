// A world pack end to end: a main archive whose pack holds a world resource, its object list and its
// game objects in the compact layout, streamed through the archive's read-ahead thread and decoded
// through the request queue into a world with its objects, visuals and children.
#include "archive/MainArchive.h"
#include "render/ObjectVisual.h"
#include "support/PackWriter.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ObjectResourceFixture.h"

#include <stdexcept>

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t StreamedPackKey = 0xFF0A0001;
constexpr std::uint32_t PackedWorldKey = 0x1000;
constexpr std::uint32_t PackedListKey = 0x1001;
constexpr std::uint32_t PackedFirstKey = 0x1002;
constexpr std::uint32_t PackedSecondKey = 0x1003;

// Replaces the plain test archive with a mounted main archive, so the loader reads its records
// from a streamed pack.
class WorldPackThreaded : public ObjectResourceTest {
protected:
    // The order matters: the archive is written before it is mounted, and mounted before the
    // loader takes its pointer. The streaming check makes sure that the tests really go through
    // the pack.
    void Mount(const std::vector<std::uint8_t>& pack) {
        MainArchiveWriter writer;
        writer.Pack(StreamedPackKey, pack, BlockKind::Lzo, 4096);
        writer.Write(folder.Path(), game);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<Res::GameResourceLoader>(vur::Archive::MainArchive().get());
        ASSERT_TRUE(loader->BeginLoad(0x0A000001));
        ASSERT_TRUE(loader->IsStreaming());
    }
    void TearDown() override {
        // Loading ends before the base fixture cleans up. The loader is null if mounting failed
        // before it was made.
        if (loader)
            loader->EndLoad();
        ObjectResourceTest::TearDown();
    }
};

std::vector<std::uint8_t> FirstObject() {
    GaoWriter gao(false);
    gao.mask = 0x1000 | 0x4000 | 0x200000 | 0x1000000;
    VisualRecordWriter visual(12, false);
    visual.renderFlags = 0x1234;
    // In the compact layout the secondary block is written inside the visual record and not under
    // a key of its own.
    visual.secondaryBlock = SecondaryBlock(3, 4, 2);
    gao.visual = visual.Bytes();
    // The second object is named here and in the object list, so the child pointer must be the
    // same object that the world holds.
    gao.childPairs = {{PackedSecondKey, 1}};
    return gao.Bytes();
}

TEST_F(WorldPackThreaded, AWorldPackDecodesIntoAWorldWithItsObjects) {
    ZizWriter ziz;
    ziz.name = "harbour";
    ziz.objectListKey = PackedListKey;
    GaoWriter second(false);
    second.name = "rope";
    second.mask = 0x1000 | 0x200000;
    // The second transform's 0x4 is what the hasRotation check below relies on.
    second.childClassifications = {0x2, 0x4};
    Mount(PackWriter()
              .Record(PackedWorldKey, ziz.Bytes())
              .Record(PackedListKey, WordList({PackedFirstKey, PackedSecondKey}))
              .Record(PackedFirstKey, FirstObject())
              .Record(PackedSecondKey, second.Bytes())
              .Take());

    vur::ziz::WorldContainer* world = nullptr;
    Res::Requests::Enqueue(PackedWorldKey, &world, Res::LoadWorldResource);
    // One call has to carry the whole chain, from the world through its list to the objects and
    // their children.
    Res::Requests::Resolve(*loader);
    ASSERT_NE(world, nullptr);
    EXPECT_STREQ(world->name, "harbour");
    ASSERT_EQ(world->objects.size(), 2u);
    vur::ziz::GameObject* first = world->objects[0].object;
    vur::ziz::GameObject* rope = world->objects[1].object;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->name, "rope");
    ASSERT_EQ(rope->childTransforms.size(), 2u) << "68-byte child transforms in the compact layout";
    EXPECT_EQ(rope->childTransforms[1].flags.hasRotation, 1);
    ASSERT_NE(first->visual, nullptr);
    EXPECT_EQ(first->visual->visualFlags, 0x1234u);
    ASSERT_NE(first->visual->secondaryData, nullptr);
    EXPECT_EQ(first->visual->secondaryData->count, 3u);
    EXPECT_EQ(first->childObjects, (std::vector<vur::ziz::GameObject*>{rope}));
}

TEST_F(WorldPackThreaded, AnObjectThatFailsPassesItsErrorToTheCaller) {
    GaoWriter broken(false);
    // Two bytes left after the object's data make its decoder throw.
    broken.trailing = {1, 2};
    ZizWriter ziz;
    ziz.objectListKey = PackedListKey;
    Mount(PackWriter()
              .Record(PackedWorldKey, ziz.Bytes())
              .Record(PackedListKey, WordList({PackedFirstKey}))
              .Record(PackedFirstKey, broken.Bytes())
              .Take());
    vur::ziz::WorldContainer* world = nullptr;
    Res::Requests::Enqueue(PackedWorldKey, &world, Res::LoadWorldResource);
    // The exception passes out through Resolve, two levels above the object that failed. The queue
    // must be empty afterwards and the half-built object gone from the live list, or later loads
    // would meet them.
    EXPECT_THROW(Res::Requests::Resolve(*loader), std::runtime_error);
    EXPECT_EQ(Res::Requests::Count(), 0u);
    EXPECT_TRUE(Engine::World::Objects::LiveList().empty());
}

TEST_F(WorldPackThreaded, CompactObjectsTruncatedAtEveryLengthFailCleanly) {
    // The pack needs some record to stream; the object bytes are made separately for each game and
    // handed to the sweep directly.
    Mount(PackWriter().Record(PackedWorldKey, ZizWriter().Bytes()).Take());
    for (int game : {0, 1, 2}) {
        SetGame(game);
        const std::vector<std::uint8_t> bytes = EverySectionGameObject(false, game);
        ExpectEveryPrefixFails(PackedFirstKey, bytes);
    }
}

} // namespace
