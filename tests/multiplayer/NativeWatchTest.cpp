// The attach native's watch over a section change, with live objects: the player attaching itself to the
// section's mount object, a call from an earlier watch, and the section controller's busy variable.
#include "multiplayer/NativeWatch.h"

#include "ai/ScriptObjectsFixture.h"
#include "ai/hooks/HookTerms.h"
#include "ai/machine/StackAccess.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceMenuCalls.h"
#include "support/RaceSnapshots.h"
#include "profiles/RaceRecords.h"
#include "world/objects/ObjectRegistry.h"

#include <cstring>

namespace {

namespace mp = Engine::Multiplayer;
namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::VariableSetWriter;

// A library handler is a plain function and cannot carry state, so the counter and the callback
// live at namespace scope and SetUp resets them.
int attachCalls = 0;
// What the saved handler does inside the call: nothing, or a section change of its own.
void (*duringAttach)() = nullptr;

AI::Node* CountingAttach(AI::Node* node) {
    ++attachCalls;
    // Takes the target's token that the caller pushed, so the script stack is level again after
    // each call.
    AI::TakeInt();
    if (duringAttach)
        duringAttach();
    // A result different from the argument shows whether the watch passes the saved handler's
    // return value on.
    return node + 1;
}

// Each test starts in a marathon whose second section has just been reached, with the watch
// waiting for the attach.
class NativeWatchTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        game = 2;
        slot = AI::IdMapEntry(mp::AttachNativeId);
        // Must come before the start point hook: the watch saves whichever handler the slot holds
        // then. The call returns the previous handler, kept for TearDown.
        own = AI::SetLibrarySlot(AI::LibraryTableNumber, slot, CountingAttach);
        mapsPresent = Engine::Profiles::MultiplayerMapsPresent;
        Engine::Profiles::MultiplayerMapsPresent = true;
        attachCalls = 0;
        duringAttach = nullptr;
        ASSERT_TRUE(mp::BeginRace(Karnwick::Testing::LoadingRaceSnapshot("dv-marathon-1"), 0));
        // Read from the tracker because a marathon's order after its first section depends on the
        // shuffle.
        section = &mp::SectionTable()[mp::CurrentRaceTracker().Route()[1]];
        mp::RaceStartPointHook(section->worldKey);
        ASSERT_EQ(mp::NativeWatch().state, mp::WatchAwaitingAttach);
    }
    void TearDown() override {
        mp::ResetRaceState();
        Engine::Profiles::MultiplayerMapsPresent = mapsPresent;
        // Written after the race is reset, so the slot ends with its first handler even when a
        // test finishes with the watch still swapped in.
        AI::SetLibrarySlot(AI::LibraryTableNumber, slot, own);
        ScriptObjectsTest::TearDown();
    }
    vur::ziz::GameObject& Plain(std::uint32_t key) {
        vur::ziz::GameObject& object = world->Object().Get();
        object.resourceKey = key;
        return object;
    }
    // The player calls the attach native on itself with the target on the stack.
    AI::Node* Attach(vur::ziz::GameObject& player, vur::ziz::GameObject& target) {
        // The watch looks at two things: the designated player and the selected object making the
        // call. Here both are the player.
        AI::Designated.slot[0] = Objects::TokenOf(&player);
        AI::Regs.selectedObject = &player;
        AI::PushInt(static_cast<std::int32_t>(Objects::TokenOf(&target)));
        // Calling through the table reaches whichever handler is installed at that moment, the
        // watch's or the saved one.
        return AI::LibraryTable[slot](&node);
    }

    std::uint16_t slot = 0;
    AI::Handler own = nullptr;
    bool mapsPresent = false;
    const mp::RaceSection* section = nullptr;
    AI::Node node{};
};

TEST_F(NativeWatchTest, ThePlayerAttachingToTheMountEndsTheSwap) {
    vur::ziz::GameObject& player = Plain(0x100);
    vur::ziz::GameObject& other = Plain(section->keyA + 1);
    vur::ziz::GameObject& mount = Plain(section->keyA);
    ASSERT_EQ(AI::LibraryTable[slot], &mp::WatchedNativeHandler);

    EXPECT_EQ(Attach(player, other), &node + 1);
    EXPECT_EQ(attachCalls, 1);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAwaitingAttach) << "another object";
    // Another object attaching itself to the mount.
    AI::Designated.slot[0] = Objects::TokenOf(&player);
    // The player stays designated while another object makes the call, so the right target alone
    // does not end the watch.
    AI::Regs.selectedObject = &other;
    AI::PushInt(static_cast<std::int32_t>(Objects::TokenOf(&mount)));
    AI::LibraryTable[slot](&node);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAwaitingAttach) << "not the player";

    EXPECT_EQ(Attach(player, mount), &node + 1);
    // The two calls that did not match still reached the saved handler.
    EXPECT_EQ(attachCalls, 3);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAttached);
    EXPECT_EQ(AI::LibraryTable[slot], &CountingAttach) << "the native is back";
    EXPECT_EQ(mp::NativeWatch().savedHandler, nullptr);
}

TEST_F(NativeWatchTest, ACallFromAnEarlierWatchLeavesTheNewOne) {
    vur::ziz::GameObject& player = Plain(0x100);
    vur::ziz::GameObject& mount = Plain(section->keyA);
    // The section changes again while the attach runs: the new watch keeps waiting and its swap stays.
    duringAttach = [] {
        const std::vector<std::uint8_t>& route = mp::CurrentRaceTracker().Route();
        // Runs inside the saved handler, so the watch is replaced before the outer call has
        // returned.
        mp::RaceStartPointHook(mp::SectionTable()[route[2]].worldKey);
    };
    const std::uint64_t generation = mp::NativeWatch().generation;
    Attach(player, mount);
    // The outer call belongs to the old generation; without that difference its match would mark
    // the new watch as attached.
    EXPECT_EQ(mp::NativeWatch().generation, generation + 1);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAwaitingAttach);
    EXPECT_EQ(AI::LibraryTable[slot], &mp::WatchedNativeHandler);
    // The new watch saved the real handler, not WatchedNativeHandler, which would then end up
    // calling itself.
    EXPECT_EQ(mp::NativeWatch().savedHandler, &CountingAttach);
}

TEST_F(NativeWatchTest, TheControllerEndsTheWatchOnlyWhenIdleTwiceInARow) {
    AI::Instance& script = Script(VariableSetWriter().Int(mp::ControllerBusyVariable, 1));
    vur::ziz::GameObject& controller = Scripted(script);
    // keyB is the key under which the step finds the section's controller.
    loader.Register(section->keyB, &controller);
    std::uint8_t* busy = AI::Hooks::InstanceVariable(script, mp::ControllerBusyVariable, mp::ControllerBusyKind);
    ASSERT_NE(busy, nullptr);
    // Copies bytes because the variable is reached through a byte pointer, with no promise of
    // alignment for an integer.
    const auto set = [busy](std::int32_t value) { std::memcpy(busy, &value, sizeof value); };

    // Skips the attach, which the first test covers, and starts at the controller stage.
    mp::NativeWatch().state = mp::WatchAttached;
    Engine::Core::RenderManagerPass pass;
    // One step both finds the controller and reads its variable, which starts at 1, busy.
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(mp::NativeWatch().controllerToken, Objects::TokenOf(&controller));
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAwaitingController) << "busy";
    EXPECT_FALSE(mp::IsSectionControllerIdle());
    set(0);
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchControllerIdleOnce);
    set(2);
    // Busy again, this time with 2: the single idle step before it is forgotten and the count
    // starts over.
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchAwaitingController) << "idle, then busy again";
    set(0);
    mp::RaceStepHook(pass, true);
    // If this step counted, it would be the second idle one and end the watch too early.
    mp::RaceStepHook(pass, false);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchControllerIdleOnce) << "a step that does not run the world";
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(mp::NativeWatch().state, mp::WatchIdle);
    EXPECT_EQ(mp::NativeWatch().controllerToken, 0u);
}

} // namespace
