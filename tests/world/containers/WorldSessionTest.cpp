/*
 * Checks the start of the world session, the slots that name its worlds, and the refresh that
 * lists a slot's objects again. A start needs the resource loader and touches process-wide state,
 * namely the release ring, the script event gate and the reload request, so the first fixture
 * saves these and puts them back. The slot tests get a running world from WorldBuilder, whose
 * super world takes slot 0. A slot stores a container token and not a pointer, with 0 for no
 * world.
 */
#include "world/containers/WorldSession.h"

#include "ai/machine/Machine.h"
#include "core/AppState.h"
#include "core/DeferredReleaseRing.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "support/TempFolder.h"
#include "support/WorldBuilder.h"
#include "world/components/bonesimulation/BoneSimulation.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace World = Engine::World;
using Karnwick::Testing::WorldBuilder;

// Starts from a session that was never started, and puts the loader, the ring, the event gate and the
// reload request back as they were.
class WorldSessionStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetWorldState();
        savedLoader = Engine::Resource::GameResourceLoader::Instance();
        savedGate = Engine::AI::ScriptEventGate().load();
        savedReload = Engine::Core::App().worldReloadRequested;
        // Only the ring's presence is remembered, so that TearDown destroys a ring the test
        // brought about but leaves one that was there before.
        hadRing = Engine::Core::CurrentDeferredReleaseRing() != nullptr;
    }
    void TearDown() override {
        // The global pointer is put back before the test's loader is deleted, so it never points
        // at freed memory. Deleting a null ownLoader does nothing.
        Engine::Resource::GameResourceLoader::Instance() = savedLoader;
        delete ownLoader;
        Engine::AI::ScriptEventGate().store(savedGate);
        Engine::Core::App().worldReloadRequested = savedReload;
        if (!hadRing)
            Engine::Core::DestroyDeferredReleaseRing();
        World::EndWorldSession();
        Karnwick::Testing::ResetWorldState();
        Engine::Log::Close();
    }

    Engine::Resource::GameResourceLoader* savedLoader = nullptr;
    Engine::Resource::GameResourceLoader* ownLoader = nullptr;
    bool savedGate = false;
    bool savedReload = false;
    bool hadRing = false;
};

TEST_F(WorldSessionStartTest, WithoutTheResourceLoaderTheSessionDoesNotStart) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    Engine::Resource::GameResourceLoader::Instance() = nullptr;
    // Closed beforehand, so that a failed start which opened the gate anyway would show.
    Engine::AI::ScriptEventGate().store(false);
    EXPECT_FALSE(World::InitWorldSession());
    EXPECT_FALSE(World::Session().initialised);
    EXPECT_FALSE(Engine::AI::ScriptEventGate().load());
    // Closed before reading, so that the message has reached the file.
    Engine::Log::Close();
    EXPECT_NE(Karnwick::Testing::ReadLog().find("[error] World session requires the game resource loader\n"),
              std::string::npos);
}

TEST_F(WorldSessionStartTest, StartsOnceAndASecondStartChangesNothing) {
    ownLoader = Engine::Resource::CreateLoader(nullptr);
    Engine::Resource::GameResourceLoader::Instance() = ownLoader;
    Engine::AI::ScriptEventGate().store(false);
    Engine::Core::App().worldReloadRequested = false;
    // 9 is a marker: the first start must bring it to 0, and when it is set again below, the
    // second start must leave it alone.
    World::Components::BoneSimulationChangeValue() = 9;

    ASSERT_TRUE(World::InitWorldSession());
    EXPECT_TRUE(World::Session().initialised);
    EXPECT_TRUE(Engine::AI::ScriptEventGate().load());
    EXPECT_TRUE(Engine::Core::App().worldReloadRequested);
    EXPECT_NE(Engine::Core::CurrentDeferredReleaseRing(), nullptr);
    EXPECT_GE(World::Session().slots.capacity(), 4u);
    EXPECT_EQ(World::Components::BoneSimulationChangeValue(), 0u);

    // An empty slot added between the two starts. It would be lost if the second start set up the
    // slots anew.
    World::RegisterSessionSlot(nullptr);
    Engine::Core::App().worldReloadRequested = false;
    World::Components::BoneSimulationChangeValue() = 9;
    EXPECT_TRUE(World::InitWorldSession());
    EXPECT_EQ(World::Session().slots.size(), 1u);
    EXPECT_FALSE(Engine::Core::App().worldReloadRequested);
    EXPECT_EQ(World::Components::BoneSimulationChangeValue(), 9u);
}

TEST(WorldSessionSlots, SlotsHoldRegisteredWorldsOrNone) {
    WorldBuilder builder;
    World::SessionState& session = World::Session();
    ASSERT_EQ(session.slots.size(), 1u) << "the builder's super world";
    EXPECT_EQ(session.slots[0].worldToken, World::Containers::TokenOf(&builder.World()));
    EXPECT_EQ(session.slots[0].active, 0);

    // Null is allowed and makes a slot with token 0.
    World::RegisterSessionSlot(nullptr);
    EXPECT_EQ(session.slots[1].worldToken, 0u);

    vur::ziz::WorldContainer stray;
    try {
        // A container without a token could not be found again through its slot, so it is refused,
        // and the count stays at 2.
        World::RegisterSessionSlot(&stray);
        FAIL() << "no invalid-argument error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "World session slot requires a registered container");
    }
    EXPECT_EQ(session.slots.size(), 2u);

    // Growing fills up with slots that name no world; shrinking drops slots from the end.
    World::ResizeSessionSlots(4);
    EXPECT_EQ(session.slots[3].worldToken, 0u);
    World::ResizeSessionSlots(1);
    EXPECT_EQ(session.slots.size(), 1u);

    World::UnloadCurrentWorld();
    EXPECT_TRUE(session.slots.empty()) << "an unload empties the slots";
    EXPECT_EQ(World::Containers::SlotCount(), 0u);
    EXPECT_EQ(World::Objects::SlotCount(), 0u);
}

// A scripted object that a script took out of the lists comes back with its modifiers' group bit cleared;
// its world's AI list is sorted again.
TEST(WorldSessionSlots, RefreshingASlotReListsTheMatchingObjects) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    auto* modifier = new World::Components::Modifier();
    modifier->flags = World::Components::ModifierFirstGroupsOnly | 0x1;
    vur::ziz::GameObject& high = builder.Object(0x2000 | 0x20).Priority(9).Enter();
    vur::ziz::GameObject& low = builder.Object(0x2000 | 0x20).Priority(2).Enter();
    high.modifiers.push_back(modifier);
    vur::ziz::GameObject& other = builder.Object(0x4).Enter();
    for (vur::ziz::GameObject* o : {&high, &low, &other})
        world.UnlistObject(o);
    high.state.excluded = 1;
    other.state.excluded = 1;
    // Both marks are cleared first, so that what is checked below must come from the refresh.
    world.aiListUnsorted = 0;
    world.objectsChanged = 0;

    // The mask 0x20 matches `high` and `low`. `other` has only 0x4 and stays excluded and
    // unlisted.
    World::RefreshSlotWorldObjects(0, 0x20);
    EXPECT_EQ(high.state.excluded, 0);
    EXPECT_EQ(high.state.listed, 1);
    EXPECT_EQ(low.state.listed, 1);
    EXPECT_EQ(other.state.listed, 0) << "flag word outside the mask";
    EXPECT_EQ(other.state.excluded, 1);
    // Only the group bit goes; the modifier's other flag, 0x1, is kept.
    EXPECT_EQ(modifier->flags, 0x1u);
    EXPECT_EQ(world.objectsChanged, 1u);
    // The refresh does the sort itself, so the list already reads priority 2 before 9 with no call
    // to SortAiList.
    EXPECT_EQ(world.aiListUnsorted, 0u);
    std::vector<vur::ziz::GameObject*> order;
    for (const vur::ziz::ObjectEntry& e : world.aiList)
        if (e.IsValid())
            order.push_back(e.object);
    EXPECT_EQ(order, (std::vector<vur::ziz::GameObject*>{&low, &high}));
}

TEST(WorldSessionSlots, RefreshingASlotThatNamesNoWorldDoesNothing) {
    WorldBuilder builder;
    vur::ziz::GameObject& object = builder.Object(0x20).Enter();
    // Taken off the lists first, so a refresh that wrongly ran would show as a listed state of 1.
    builder.World().UnlistObject(&object);
    // Three ways to name no world: slot 7 does not exist, slot 1 holds token 0, and the world of
    // slot 0 has been unregistered by the time of the last call.
    World::RefreshSlotWorldObjects(7, 0xFFFFFFFF);
    World::RegisterSessionSlot(nullptr);
    World::RefreshSlotWorldObjects(1, 0xFFFFFFFF);
    World::Containers::Unregister(&builder.World());
    World::RefreshSlotWorldObjects(0, 0xFFFFFFFF);
    EXPECT_EQ(object.state.listed, 0);
}

} // namespace
