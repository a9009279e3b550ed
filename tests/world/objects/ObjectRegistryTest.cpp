/*
 * Exercises the registry that allocates game objects, names them by token and tracks which are
 * live. A token is the base plus 4 for each slot before it; slots are emptied but not reused, and
 * clearing moves the base on, so an old token can't come to name a new object. Live objects also
 * sit in a packed list, and each block carries a header with its token, list position and
 * bindings. Unregistering ends an object's live state at once, while an open deferral postpones
 * the freeing of its members. The registry, event sender and gate are global, so the fixture saves
 * and restores what the tests change.
 */
#include "world/objects/ObjectRegistry.h"

#include "ai/machine/Machine.h"
#include "debug/DebugTools.h"
#include "resources/Handles.h"
#include "support/WorldBuilder.h"
#include "world/containers/Containers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

namespace Objects = Engine::World::Objects;
using vur::ziz::GameObject;

// Every test starts from an empty registry whose token base is 4, as in a fresh process, and leaves the
// registry empty with the base moved past everything it handed out.
class ObjectRegistryTest : public ::testing::Test {
protected:
    // The world is reset before the base is changed, so that no existing object has its token
    // shifted. The gate is opened because binding events are sent only while it is open, and
    // exchange hands back the earlier value in the same step.
    void SetUp() override {
        Karnwick::Testing::ResetWorldState();
        savedBase = Objects::TokenBase();
        Objects::SetTokenBase(4);
        savedGate = Engine::AI::ScriptEventGate().exchange(true);
    }
    void TearDown() override {
        // A test may end with a deferral still open, as the one on dead partners does; each has to
        // be closed before the reset.
        while (Objects::DeferralDepth() > 0)
            Objects::EndDeferral();
        // Worked out before the reset, while the slots can still be counted: a base of 4 with 100
        // slots gives 404.
        const std::uint64_t used = Objects::TokenBase() + 4 * Objects::SlotCount();
        // Taken away before the reset, so that nothing freed there can add to sentEvents.
        Objects::SetBindingEventSender(nullptr);
        Karnwick::Testing::ResetWorldState();
        // Taking the larger value keeps the base from moving back over tokens already handed out,
        // whether before this test or during it.
        Objects::SetTokenBase(std::max(savedBase, used));
        Engine::AI::ScriptEventGate().store(savedGate);
        Engine::Resource::References::ResetAll();
    }

    std::uint64_t savedBase = 0;
    bool savedGate = false;
};

// A hundred objects take the tokens 4 to 400, so after the clear the next one is 4 + 4 * 100 =
// 404, and all the old tokens must resolve to null.
TEST_F(ObjectRegistryTest, TokensStartAtFourAndNeverComeBackAfterAClear) {
    EXPECT_EQ(Objects::TokenOf(Objects::Allocate()), 4u);
    EXPECT_EQ(Objects::TokenOf(Objects::Allocate()), 8u);
    for (int i = 2; i < 100; ++i)
        Objects::Allocate();
    Objects::ClearRegistry();
    GameObject* next = Objects::Allocate();
    EXPECT_EQ(Objects::TokenOf(next), 404u);
    for (std::uint32_t token = 4; token <= 400; token += 4)
        ASSERT_EQ(Objects::FromToken(token), nullptr) << token;
    EXPECT_EQ(Objects::FromToken(404), next);
}

// Playing keys onto a bone reads the registry's fields, the flag words, the animation bytes and the world
// transform; settling it also its parents and follow record. Each object's block starts on a 64-byte line,
// so the first span takes two lines of every object and the second four, wherever the heap put the block.
TEST_F(ObjectRegistryTest, AnObjectsBlockStartsOnALineAndItsStepMembersFillTheFirstLines) {
    constexpr std::uintptr_t Line = 64;
    // One aligned block could be luck of the heap; fifty in a row show that the alignment is asked
    // for.
    for (int i = 0; i < 50; ++i) {
        GameObject* object = Objects::Allocate();
        // Gives a member's distance from the start of its object. Callers pass the address one
        // past the member, so the limit covers its last byte too.
        const auto at = [object](const void* member) {
            return reinterpret_cast<std::uintptr_t>(member) - reinterpret_cast<std::uintptr_t>(object);
        };
        const auto block = reinterpret_cast<std::uintptr_t>(&Objects::Allocation::Of(object));
        ASSERT_EQ(block % Line, 0u) << i;
        // The object lies behind the registry's header within the block, so the header's size
        // counts towards the lines.
        const std::uintptr_t header = Objects::Allocation::ObjectOffset;
        EXPECT_LE(header + at(&object->worldTransform + 1), 2 * Line);
        EXPECT_LE(header + at(&object->animationSkip + 1), 2 * Line);
        EXPECT_LE(header + at(&object->follow + 1), 4 * Line);
        EXPECT_LE(header + at(&object->attachParent + 1), 4 * Line);
    }
}

TEST_F(ObjectRegistryTest, ResolversRefuseZeroMisalignedAndOutOfRangeTokens) {
    GameObject* a = Objects::Allocate();
    GameObject* b = Objects::Allocate();
    // With the base at 4 and two slots this is 12, the first aligned token past the valid 4 and 8.
    const std::uint32_t end = static_cast<std::uint32_t>(Objects::TokenBase() + 4 * Objects::SlotCount());
    for (std::uint32_t token : {0u, 2u, 6u, end, 0xFFFFFFFCu})
        EXPECT_EQ(Objects::FromToken(token), nullptr) << token;
    EXPECT_EQ(Objects::FromToken(8), b);
    EXPECT_EQ(Objects::LiveFromToken(4), a);
    EXPECT_EQ(Objects::TokenOf(nullptr), 0u);
    // An object on the stack has no registry header in front of it, so these lookups must answer
    // without one.
    GameObject stranger;
    EXPECT_EQ(Objects::TokenOf(&stranger), 0u);
    EXPECT_EQ(Objects::LivePointer(&stranger), nullptr);
    EXPECT_FALSE(Objects::SharedFromPointer(&stranger));
}

// Tokens are 32 bits wide. Starting at 0xFFFFFFF8 leaves room for two, and a third would be
// 0x100000000, which has to raise an error instead of wrapping to 0, the token for no object.
TEST_F(ObjectRegistryTest, TheTokenRangeRunsOutWithoutAllocating) {
    Objects::ClearRegistry();
    Objects::SetTokenBase(0xFFFFFFF8ull);
    EXPECT_EQ(Objects::TokenOf(Objects::Allocate()), 0xFFFFFFF8u);
    EXPECT_EQ(Objects::TokenOf(Objects::Allocate()), 0xFFFFFFFCu);
    try {
        Objects::Allocate();
        FAIL() << "no length error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "Object token range exhausted");
    }
    // The refused call must leave neither a slot nor a live entry behind.
    EXPECT_EQ(Objects::SlotCount(), 2u);
    EXPECT_EQ(Objects::LiveList().size(), 2u);
    // Clearing moves the base past the end of the range. Without setting it back to 4, TearDown
    // would keep that larger value and later allocations would find no tokens left.
    Objects::ClearRegistry();
    Objects::SetTokenBase(4);
}

// The live list stays packed by moving its last entry into the gap, so its order is not the order
// of allocation once something has been removed.
TEST_F(ObjectRegistryTest, UnregisteringTheMiddleObjectMovesTheLastIntoItsPlace) {
    GameObject* first = Objects::Allocate();
    GameObject* middle = Objects::Allocate();
    GameObject* third = Objects::Allocate();
    Objects::Unregister(middle);
    const std::vector<Objects::LiveEntry>& live = Objects::LiveList();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].object, first);
    EXPECT_EQ(live[1].object, third);
    EXPECT_EQ(live[1].token, 12u);
    // The header's index has to follow the move from 2 to 1, or a later removal of this object
    // would hit the wrong entry.
    EXPECT_EQ(Objects::Allocation::Of(third).liveIndex, 1u);
    EXPECT_EQ(Objects::FromToken(8), nullptr) << "the slot is emptied, not reused";
    EXPECT_EQ(Objects::TokenOf(Objects::Allocate()), 16u);
}

TEST_F(ObjectRegistryTest, AnUnloadPassDefersTheFreeingOfUnregisteredObjects) {
    GameObject* object = Objects::Allocate();
    // The reference has to be taken while the object is live, since SharedFromPointer returns an
    // empty one after Unregister.
    const auto kept = Objects::SharedFromPointer(object);
    object->name = "kept";
    Objects::BeginDeferral();
    Objects::Unregister(object);
    // During the pass the plain lookups still find the object, while those that ask for a live one
    // refuse it.
    EXPECT_EQ(Objects::TokenOf(object), 4u);
    EXPECT_EQ(Objects::FromToken(4), object);
    EXPECT_EQ(Objects::LiveFromToken(4), nullptr);
    EXPECT_EQ(Objects::LivePointer(object), nullptr);
    EXPECT_FALSE(Objects::SharedFromPointer(object));
    EXPECT_EQ(Objects::LiveGet(kept), nullptr);
    EXPECT_EQ(object->name, "kept") << "members stay while deferred";

    Objects::EndDeferral();
    EXPECT_EQ(Objects::FromToken(4), nullptr);
    EXPECT_EQ(Objects::TokenOf(object), 0u);
    // The outside reference keeps the block: the registry fields stay readable, the members are gone.
    const Objects::Allocation& block = Objects::Allocation::Of(kept.get());
    EXPECT_EQ(block.live, 0);
    EXPECT_EQ(block.constructed, 0);
    EXPECT_EQ(block.token, 4u);
}

TEST_F(ObjectRegistryTest, ClearingFreesMembersButNotBlocksHeldElsewhere) {
    GameObject* object = Objects::Allocate();
    const auto kept = Objects::SharedFromPointer(object);
    Objects::ClearRegistry();
    // A count of 1 shows that the registry has dropped its own reference and this one alone holds
    // the block.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(Objects::Allocation::Of(kept.get()).live, 0);
    EXPECT_EQ(Objects::Allocation::Of(kept.get()).constructed, 0);
    EXPECT_EQ(Objects::TokenOf(kept.get()), 0u);
    EXPECT_TRUE(Objects::LiveList().empty());
}

// The handle, the world's camera and the debug camera hold plain pointers that don't keep the
// object alive, so freeing it must set each to null.
TEST_F(ObjectRegistryTest, FreeingAnObjectClearsTheReferencesOthersKeep) {
    GameObject* object = Objects::Allocate();
    auto handle = Engine::Resource::References::AcquireByObject(object);
    vur::ziz::WorldContainer* world = Engine::World::Containers::Allocate();
    world->view.cameraObject = object;
    Engine::Debug::FreeCamera().savedCamera = object;
    Objects::Unregister(object);
    EXPECT_EQ(handle->object, nullptr);
    EXPECT_EQ(world->view.cameraObject, nullptr);
    EXPECT_EQ(Engine::Debug::FreeCamera().savedCamera, nullptr);
    handle.reset();
}

// RecordEvent has no context argument and so writes to this global. Entries outlast a test, which
// is why each user clears it first.
std::vector<std::pair<GameObject*, std::uint32_t>> sentEvents;
void RecordEvent(GameObject* other, std::uint32_t selfToken) {
    sentEvents.emplace_back(other, selfToken);
}

// Two live objects that share one binding. With the fixture's own copy there are three references,
// and breaking the binding must bring them down to one.
struct BindingFixture {
    GameObject* a;
    GameObject* b;
    std::shared_ptr<Objects::Binding> binding;

    BindingFixture() {
        a = Objects::Allocate();
        b = Objects::Allocate();
        binding =
            std::make_shared<Objects::Binding>(Objects::Binding{Objects::TokenOf(a), Objects::TokenOf(b), 0});
        for (GameObject* o : {a, b}) {
            Objects::ReserveSlots(Objects::Allocation::Of(o).bindings, 1);
            Objects::Allocation::Of(o).bindings.push_back(binding);
        }
    }
};

TEST_F(ObjectRegistryTest, ABindingBreaksOnceAndTellsTheOtherObject) {
    sentEvents.clear();
    Objects::SetBindingEventSender(&RecordEvent);
    BindingFixture f;
    // The first call marks the binding as broken, sends the event and removes it from both lists.
    // The two calls after it find nothing left to do, which is why a single event is expected.
    Objects::BreakBinding(Objects::TokenOf(f.a), f.binding, f.a);
    Objects::BreakBinding(Objects::TokenOf(f.a), f.binding, f.a);
    Objects::BreakAllBindings(f.b);
    EXPECT_EQ(f.binding->broken, 1);
    ASSERT_EQ(sentEvents.size(), 1u);
    EXPECT_EQ(sentEvents[0].first, f.b);
    EXPECT_EQ(sentEvents[0].second, Objects::TokenOf(f.a));
    EXPECT_TRUE(Objects::Allocation::Of(f.a).bindings.empty());
    EXPECT_TRUE(Objects::Allocation::Of(f.b).bindings.empty());
    EXPECT_EQ(f.binding.use_count(), 1);
}

TEST_F(ObjectRegistryTest, BindingsOfAnUnregisteredObjectBreakWithoutAnEventToADeadPartner) {
    sentEvents.clear();
    Objects::SetBindingEventSender(&RecordEvent);
    BindingFixture f;
    Objects::BeginDeferral();
    Objects::Unregister(f.b); // tells a: b's binding broke
    ASSERT_EQ(sentEvents.size(), 1u);
    EXPECT_EQ(sentEvents[0].first, f.a);

    BindingFixture g;
    Objects::Unregister(g.b);
    // Unregistering g.b has already told g.a, and that event must not be mistaken for one from the
    // next break.
    sentEvents.clear();
    // Breaking normally empties both lists, so a binding that names a dead partner has to be
    // planted by hand to reach this case.
    auto late =
        std::make_shared<Objects::Binding>(Objects::Binding{Objects::TokenOf(g.a), Objects::TokenOf(g.b), 0});
    Objects::Allocation::Of(g.a).bindings.push_back(late);
    Objects::BreakAllBindings(g.a);
    EXPECT_TRUE(sentEvents.empty()) << "the other object is no longer live";
    EXPECT_TRUE(Objects::Allocation::Of(g.a).bindings.empty());

    // Both objects of the next pair are live, so only the closed gate can hold the event back.
    // TearDown restores the gate.
    Engine::AI::ScriptEventGate().store(false);
    BindingFixture h;
    Objects::BreakAllBindings(h.a);
    EXPECT_TRUE(sentEvents.empty()) << "closed event gate";
}

} // namespace
