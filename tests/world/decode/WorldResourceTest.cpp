/*
 * Writes small resource archives holding a world header under one fixed key, loads them through
 * the request queue and checks what the load leaves behind. Each test fills a ZizWriter, opens the
 * bytes through the fixture and calls LoadWorld, which queues the request and resolves it. Besides
 * the returned container, the tests read state outside it that a load changes, such as the current
 * texture group key, the world being loaded and the pending references. Where a test loads several
 * times, that state has to be reset or ordered so that one case cannot pass on what another left.
 */
#include "world/decode/WorldResource.h"

#include "ai/code/PendingReferences.h"
#include "support/NavigationFixtures.h"
#include "support/NavigationWriters.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ObjectResourceFixture.h"

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t ZizKey = 0x10;
constexpr std::uint32_t ZizKeyListKey = 0x11;
constexpr std::uint32_t ZizObjectListKey = 0x12;

using WorldResource = ObjectResourceTest;

// The request holds the address of the local pointer, so the queue has to be resolved before this
// returns. The pointer starts null and stays null when the header is refused, which is what the
// refusal test relies on.
vur::ziz::WorldContainer* LoadWorld(ObjectResourceTest& test, Res::GameResourceLoader& loader) {
    vur::ziz::WorldContainer* world = nullptr;
    Res::Requests::Enqueue(ZizKey, &world, Res::LoadWorldResource);
    Res::Requests::Resolve(loader);
    (void)test;
    return world;
}

TEST_F(WorldResource, HeaderFieldsAndKeyList) {
    ZizWriter ziz;
    // One character more than the container keeps: 60 go in and 59 are expected back.
    ziz.name = std::string(60, 'n');
    ziz.capacity = 0xFFFFFFFF; // reserves within bounds
    ziz.keyListKey = ZizKeyListKey;
    ziz.fov = 1.25f;
    ziz.scriptValue = -7;
    ziz.viewByte = 255;
    ziz.textureGroupKey = 0x777;
    BigWriter big;
    big.Entry(ZizKey, ziz.Bytes());
    // Ten bytes make two whole 32-bit words of 0x01010101 and leave two bytes over.
    big.Entry(ZizKeyListKey, std::vector<std::uint8_t>(10, 1));
    Open(big);
    vur::ziz::WorldContainer* world = LoadWorld(*this, *loader);
    ASSERT_NE(world, nullptr);
    // The container holds the key as the loader resolves it, so the raw ZizKey is not what to
    // compare with.
    EXPECT_EQ(world->worldKey, loader->ResolveKey(ZizKey));
    EXPECT_EQ(std::string(world->name), std::string(59, 'n'));
    EXPECT_EQ(world->view.fov, 1.25f);
    EXPECT_EQ(world->scriptValue, -7);
    EXPECT_EQ(world->viewByte, 255);
    EXPECT_EQ(world->textureGroupKey, 0x777);
    EXPECT_EQ(Res::CurrentTextureGroupKey(), 0x777);
    EXPECT_EQ(Res::LoadingWorld(), world);
    ASSERT_NE(world->keyList, nullptr);
    EXPECT_EQ(*world->keyList, (std::vector<std::uint32_t>{0x01010101, 0x01010101}))
        << "a partial word is dropped";
    EXPECT_EQ(Res::OwnedKeyLists().size(), 1u);
}

TEST_F(WorldResource, RefusedHeadersGiveNull) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool critical;
    };
    ZizWriter five;
    five.version = 5;
    ZizWriter tag;
    tag.tag = ".zzz";
    std::vector<std::uint8_t> shortHeader = ZizWriter().Bytes();
    shortHeader.resize(175);
    // The version case last: the log keeps its line.
    for (const Case& c : {Case{"tag", tag.Bytes(), false}, Case{"175 bytes", shortHeader, false},
                          Case{"empty", {}, false}, Case{"version 5", five.Bytes(), true}}) {
        OpenWith(ZizKey, c.bytes);
        EXPECT_EQ(LoadWorld(*this, *loader), nullptr) << c.what;
        // A refused header must not stay registered as the world being loaded either.
        EXPECT_EQ(Res::LoadingWorld(), nullptr) << c.what;
        // Every refusal returns null, but only the wrong version is expected to write this line.
        const bool logged = ReadLog().find("[critical] .ziz version is invalid") != std::string::npos;
        EXPECT_EQ(logged, c.critical) << c.what;
    }
}

TEST_F(WorldResource, ViewByteAndTextureGroupLimits) {
    struct Case {
        std::uint32_t viewByte;
        std::uint32_t textureGroup;
        std::uint8_t storedView;
        std::int32_t storedGroup;
    };
    // View byte 256 is stored as 0 while 255 is kept. Texture group 0 and NoResource both become
    // -1, and 9 passes through.
    for (const Case& c : {Case{256, 0, 0, -1}, Case{255, NoResource, 255, -1}, Case{3, 9, 3, 9}}) {
        ZizWriter ziz;
        ziz.viewByte = c.viewByte;
        ziz.textureGroupKey = c.textureGroup;
        OpenWith(ZizKey, ziz.Bytes());
        // A value no case expects, so the check below proves that this load wrote the global.
        // Without it the -1 left by the first case would satisfy the second.
        Res::CurrentTextureGroupKey() = 1234;
        vur::ziz::WorldContainer* world = LoadWorld(*this, *loader);
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->viewByte, c.storedView);
        EXPECT_EQ(world->textureGroupKey, c.storedGroup);
        EXPECT_EQ(Res::CurrentTextureGroupKey(), c.storedGroup);
    }
}

TEST_F(WorldResource, GridSetKeyFallsBackToTheOlderOne) {
    struct Case {
        std::uint32_t older;
        std::uint32_t current;
        std::uint32_t expected; // 0: nothing queued
    };
    NavigationState navigation(game);
    // Both 0 and NoResource in the current key make the older key count; with neither usable, no
    // grid set is loaded.
    for (const Case& c : {Case{0x21, 0x22, 0x22}, Case{0x21, 0, 0x21}, Case{0x21, NoResource, 0x21},
                          Case{0, NoResource, 0}}) {
        ZizWriter ziz;
        ziz.olderGridSetKey = c.older;
        ziz.gridSetKey = c.current;
        BigWriter big;
        big.Entry(ZizKey, ziz.Bytes());
        if (c.expected != 0)
            big.Entry(c.expected, GridSetResource(std::initializer_list<std::uint32_t>{}));
        NavigationState::ReleaseAll(); // each case reads through a loader of its own
        Open(big);
        vur::ziz::WorldContainer* world = LoadWorld(*this, *loader);
        ASSERT_NE(world, nullptr);
        if (c.expected == 0) {
            EXPECT_EQ(world->navigationGrids, nullptr);
            continue;
        }
        EXPECT_NE(world->navigationGrids, nullptr) << "only the chosen key's grid set exists";
    }
    NavigationState::ReleaseAll();
}

TEST_F(WorldResource, ObjectListQueuesOneObjectPerNonZeroKeyAndBindsReferences) {
    ZizWriter ziz;
    ziz.objectListKey = ZizObjectListKey;
    BigWriter big;
    big.Entry(ZizKey, ziz.Bytes());
    // The zero between the two keys must be skipped without leaving a gap, so key 7 ends up at
    // index 1.
    big.Entry(ZizObjectListKey, WordList({5, 0, 7}));
    big.Entry(5, GaoWriter(true).Bytes());
    big.Entry(7, GaoWriter(true).Bytes());
    Open(big);
    std::uint32_t place = 0;
    // Registered before the load, so that loading object 7 has a waiting reference to bind. The
    // entry keeps the address of the local, which therefore has to outlive the load.
    Engine::AI::PendingReferences::Entry(7).places.push_back(&place);
    vur::ziz::WorldContainer* world = LoadWorld(*this, *loader);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->objects.size(), 2u);
    ASSERT_NE(world->objects[0].object, nullptr);
    ASSERT_NE(world->objects[1].object, nullptr);
    EXPECT_EQ(world->objects[0].object->resourceKey, 5u);
    EXPECT_EQ(world->objects[1].object->resourceKey, 7u);
    const Engine::AI::PendingReference& reference = Engine::AI::PendingReferences::Entries().at(7);
    EXPECT_TRUE(reference.known);
    // The slot must point to the very object the world lists, not to a second one made for the
    // same key.
    EXPECT_EQ(reference.slot.Object(), world->objects[1].object);
}

} // namespace
