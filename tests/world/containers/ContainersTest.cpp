/*
 * Exercises the registry that hands out world containers under numeric tokens, together with the
 * container operations next to it: unregistering, resetting, assigning a view and finding a world
 * by resource key. A token is the base plus four for each slot before it, so the fixture puts the
 * base at 4 and the tests can expect literal numbers. Some tests allocate bare containers, some
 * take a world from WorldBuilder, and one puts a container on the stack to see how a world without
 * a token is treated. The registry and its base are shared by the whole process, which is why each
 * test starts from a reset state and hands back a base that reuses no token.
 */
#include "world/containers/Containers.h"

#include "core/math/Matrix4.h"
#include "resources/GameResourceLoader.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace Containers = Engine::World::Containers;
using vur::ziz::WorldContainer;

class ContainersTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetWorldState();
        savedBase = Containers::TokenBase();
        Containers::SetTokenBase(4);
    }
    void TearDown() override {
        // Base plus four per slot is the next token due, so it has to be read before the reset.
        // After the first test it is 16. Taking the larger of this and the saved base keeps later
        // tests from getting a token that was already given out here.
        const std::uint64_t used = Containers::TokenBase() + 4 * Containers::SlotCount();
        Karnwick::Testing::ResetWorldState();
        Containers::SetTokenBase(std::max(savedBase, used));
    }
    // Kept in 64 bits because the end of the range may not fit in 32: one slot at base 0xFFFFFFFC
    // ends at 0x100000000.
    std::uint64_t savedBase = 0;
};

TEST_F(ContainersTest, TokensOfFreedContainersNeverResolveAgain) {
    WorldContainer* first = Containers::Allocate();
    EXPECT_EQ(Containers::TokenOf(first), 4u);
    EXPECT_EQ(Containers::TokenOf(Containers::Allocate()), 8u);
    EXPECT_EQ(Containers::FromToken(4), first);
    // Clearing drops both containers but does not rewind the numbering: 4 and 8 are spent, so the
    // next container gets 12.
    Containers::ClearRegistry();
    EXPECT_EQ(Containers::FromToken(4), nullptr);
    EXPECT_EQ(Containers::TokenOf(first), 0u);
    EXPECT_EQ(Containers::TokenOf(Containers::Allocate()), 12u);
    // 0 names no container, 6 lies between two slots, 8 went with the clear, and 16 is the next
    // token, not given out yet.
    for (std::uint32_t token : {0u, 6u, 8u, 16u})
        EXPECT_EQ(Containers::FromToken(token), nullptr) << token;
}

TEST_F(ContainersTest, AFreshContainerIsMarkedChangedWithAnIdentityView) {
    WorldContainer* world = Containers::Allocate();
    EXPECT_EQ(world->objectsChanged, 1u);
    EXPECT_EQ(world->audibleValue, -1);
    const Engine::Math::Matrix4 identity = Engine::Math::Matrix4::Identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(world->view.viewMatrix.m[r][c], identity.m[r][c]);
    EXPECT_EQ(world->view.cameraObject, nullptr);
    EXPECT_TRUE(Containers::IsLive(world));
    // This flag is 1 while the container in the allocation is alive and 0 once it has been
    // destroyed, even if the memory is still held.
    EXPECT_EQ(Containers::Allocation::Of(world).constructed, 1);
}

TEST_F(ContainersTest, TheTokenRangeRunsOut) {
    // The highest multiple of four that fits in 32 bits, so exactly one container can still get a
    // token.
    Containers::SetTokenBase(0xFFFFFFFCull);
    EXPECT_EQ(Containers::TokenOf(Containers::Allocate()), 0xFFFFFFFCu);
    try {
        Containers::Allocate();
        FAIL() << "no length error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "World container token range exhausted");
    }
    // The failed allocation must not leave a slot behind.
    EXPECT_EQ(Containers::SlotCount(), 1u);
    Containers::ClearRegistry();
    // Without a low base here, TearDown would take 0x100000000 as the larger value and later
    // allocations would find the range used up.
    Containers::SetTokenBase(4);
}

TEST_F(ContainersTest, ASharedReferenceOutlivesTheRegistry) {
    WorldContainer* world = Containers::Allocate();
    // This reference keeps the memory in place after the clear, so the constructed flag behind
    // `world` can still be read below.
    const auto kept = Containers::SharedFromPointer(world);
    EXPECT_EQ(Containers::LiveGet(kept), world);
    Containers::ClearRegistry();
    EXPECT_EQ(Containers::LiveGet(kept), nullptr);
    EXPECT_EQ(Containers::Allocation::Of(world).constructed, 0);
    EXPECT_FALSE(Containers::SharedFromPointer(world));
}

TEST_F(ContainersTest, UnregisteringTheCurrentWorldLeavesNoCurrentWorld) {
    Karnwick::Testing::WorldBuilder builder;
    WorldContainer& world = builder.World();
    world.streamingZones.push_back(std::make_unique<Engine::World::Streaming::StreamingZone>());
    const std::uint32_t token = Containers::TokenOf(&world);
    const auto kept = Containers::SharedFromPointer(&world);
    // The session points at this world twice, as current and as super world; both pointers must be
    // cleared along with the token.
    Containers::Unregister(&world);
    EXPECT_EQ(Engine::World::Session().currentWorld, nullptr);
    EXPECT_EQ(Engine::World::Session().superWorld, nullptr);
    EXPECT_EQ(Containers::FromToken(token), nullptr);
    EXPECT_EQ(Containers::LiveGet(kept), nullptr);
    EXPECT_EQ(Containers::Allocation::Of(&world).constructed, 0);
}

TEST_F(ContainersTest, UnregisteringAnUnknownWorldStillReleasesItsBroadphaseAndZones) {
    // Lives on the stack and never got a token, so unregistering may empty its members but has no
    // slot to release.
    WorldContainer stray;
    Engine::World::Broadphase::Reset(stray.broadphase);
    stray.streamingZones.push_back(std::make_unique<Engine::World::Streaming::StreamingZone>());
    stray.streamingZones.back()->objects = {4, 8};
    Containers::Unregister(&stray);
    EXPECT_EQ(stray.broadphase.enabled, 0);
    EXPECT_TRUE(stray.broadphase.pairs[0].empty());
    EXPECT_TRUE(stray.streamingZones.empty());
    Containers::Unregister(nullptr);
}

TEST_F(ContainersTest, APartialResetKeepsTheBroadphaseAndCategoryListsAndEmptiesTheObjectList) {
    Karnwick::Testing::WorldBuilder builder;
    WorldContainer& world = builder.World();
    vur::ziz::GameObject& object = builder.Object(0x2000 | 0x20 | 0x4).Enter();
    world.EnsureInBroadphase(&object);
    world.objectsChanged = 0;
    world.smallScratch[3] = 7;
    // A partial reset empties only the object list, with room for 10, and raises the changed mark.
    // The scratch value 7 and the object's two broadphase endpoints show what has to survive until
    // the full reset below.
    world.Reset(10, false);
    EXPECT_TRUE(world.objects.empty());
    EXPECT_GE(world.objects.capacity(), 10u);
    EXPECT_EQ(world.broadphase.endpointCount, 2);
    EXPECT_TRUE(Engine::World::ListHolds(world.aiList, &object));
    EXPECT_TRUE(Engine::World::ListHolds(world.dynamicsList, &object));
    EXPECT_EQ(world.objectsChanged, 1u);
    EXPECT_EQ(world.smallScratch[3], 7);
    world.Reset(10, true);
    EXPECT_EQ(world.broadphase.endpointCount, 0);
    EXPECT_TRUE(world.aiList.empty());
    EXPECT_EQ(world.smallScratch[3], 0);
}

TEST_F(ContainersTest, AssigningAViewMovesTheCameraEntriesAndCopiesTheRest) {
    vur::ziz::ViewBlock source, target;
    source.fov = 1.25f;
    source.frames[1].entries.push_back({1, 2});
    source.frames[1].marks = {5};
    // The source is altered as well: its frame entries move out, while its marks stay.
    WorldContainer::AssignView(target, source);
    EXPECT_EQ(target.fov, 1.25f);
    ASSERT_EQ(target.frames[1].entries.size(), 1u);
    EXPECT_TRUE(source.frames[1].entries.empty());
    EXPECT_EQ(source.frames[1].marks.size(), 1u);
}

} // namespace

namespace {

// The world of a key is what the world reader built for its identity: another kind of object cached
// there (an object list, a game object) is no world.
TEST_F(ContainersTest, FindByKeyGivesOnlyWorlds) {
    namespace Res = Engine::Resource;
    Res::GameResourceLoader loader(nullptr);
    Res::GameResourceLoader* const kept = Res::GameResourceLoader::Instance();
    Res::GameResourceLoader::Instance() = &loader;
    WorldContainer* world = Containers::Allocate();
    int list = 0;
    // The tag records which deserializer an entry belongs to. Key 0x20 is refused for its tag, so
    // a plain int can stand behind it, and key 0x40 has no entry.
    loader.Register(0x10, world, Res::DeserializerTag::Of(Res::Deserializer(&Res::LoadWorldResource)));
    loader.Register(0x20, &list, Res::DeserializerTag::Of(Res::Deserializer(&Res::LoadObjectList)));
    EXPECT_EQ(Containers::FindByKey(0x10), world);
    for (std::uint32_t key : {0x20u, 0x40u})
        EXPECT_EQ(Containers::FindByKey(key), nullptr) << key;
    // Must run before `loader` goes out of scope, or the global pointer would be left on a dead
    // object.
    Res::GameResourceLoader::Instance() = kept;
}

} // namespace
