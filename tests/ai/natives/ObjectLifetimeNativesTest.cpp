// The object natives on lifetime and ties: bindings made once and broken with one event, listeners per
// game, killing the running object and a loaded one, entering play with and without the start events,
// spawning beside a full broad phase, streaming zones made once and removed, and the rewind recording
// keyed afresh or left.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/instances/Tracks.h"
#include "ai/objects/ObjectEvents.h"
#include "animation/objects/AnimationPass.h"
#include "support/RewindFixtures.h"
#include "support/VectorExpect.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/frame/StepParameters.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectReset.h"
#include "world/spatial/Broadphase.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::LibrarySlotHandler;
using Karnwick::Testing::ScriptCode;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

class ObjectLifetimeNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    AI::Instance& Counting(ScriptCode code = {}) { return Script(VariableSetWriter().Int(0xA1, 0), code); }
    static std::size_t Bindings(GameObject& o) { return Objects::Allocation::Of(&o).bindings.size(); }

    // Runs a spawned copy's tracks as the world's AI pass does, expecting its own track to kill it: the copy
    // is gone and unlisted, and the template's instance `script` never counted.
    void RunsTracksOfACopyThatKillsItself(GameObject& copy, AI::Instance& script) {
        const std::uint32_t token = Objects::TokenOf(&copy);
        AI::Regs.currentObject = &copy;
        AI::Regs.selectedObject = &copy;
        EXPECT_TRUE(AI::RunInstanceTracks(copy.aiInstance));
        EXPECT_EQ(Objects::LiveFromToken(token), nullptr);
        EXPECT_FALSE(Engine::World::ListHolds(world->World().objects, &copy));
        EXPECT_EQ(IntVar(script, 0), 0) << "the template's instance is untouched";
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = nullptr;
    }

    // A registered pattern running the script, then the copy the spawn native (8103) makes of it at the
    // origin (null when it gives none).
    GameObject* SpawnCopyOf(AI::Instance& script) {
        GameObject& pattern = Scripted(script);
        world->World().AddObject(&pattern, true);
        Completes(Vectors({{0, 0, 0}}) + Token(&pattern) + "lib 8103", &pattern);
        return Objects::LiveFromToken(BitsAt(0));
    }
};

TEST_F(ObjectLifetimeNativesTest, APairIsBoundOnceAndItsBreakSendsOneEvent) {
    Objects::SetBindingEventSender(AI::SendBindingBreakEvent);
    AI::Instance& script = Counting({.handlers = {{12, CountEvent}}});
    GameObject& a = Plain();
    GameObject& b = Scripted(script);
    Completes(Token(&b) + "lib 8486", &a);
    Completes(Token(&b) + "lib 8486", &a);
    Completes(Token(&a) + "lib 8486", &b);
    Completes(Token(&a) + "lib 8486", &a);
    EXPECT_EQ(Bindings(a), 1u);
    EXPECT_EQ(Bindings(b), 1u);

    Completes(Token(&b) + "lib 8487", &a);
    EXPECT_EQ(IntVar(script, 0), 1) << "the partner hears event 12";
    EXPECT_EQ(Bindings(a), 0u);
    EXPECT_EQ(Bindings(b), 0u);
    Completes(Token(&b) + "lib 8487", &a);
    EXPECT_EQ(IntVar(script, 0), 1) << "a second unbind finds nothing";

    Completes(Token(&b) + "lib 8486", &a);
    Completes("lib 8488", &a);
    EXPECT_EQ(IntVar(script, 0), 2);
    EXPECT_EQ(Bindings(b), 0u);
    Objects::SetBindingEventSender(nullptr);
}

TEST_F(ObjectLifetimeNativesTest, ListenersAreAddedPerCallInTheFirstGameAndUpdatedInTheOthers) {
    for (const int forGame : {0, 1}) {
        SCOPED_TRACE(forGame);
        InGame(forGame);
        AI::Instance& target = Counting();
        GameObject& t = Scripted(target);
        GameObject& listener = Plain();
        Completes(Token(&t) + Int(3) + Int(0x111) + "lib 6033", &listener);
        Completes(Token(&t) + Int(3) + Int(0x222) + "lib 6033", &listener);
        const std::size_t expected = forGame == 0 ? 2u : 1u;
        ASSERT_EQ(target.listeners.size(), expected);
        EXPECT_EQ(target.listeners.back().handlerKey, 0x222u);
        EXPECT_EQ(target.listeners.back().object, &listener);

        if (forGame == 0) {
            Completes(Token(&t) + Int(3) + Int(0x333) + "lib 6034", &listener);
            EXPECT_EQ(target.listeners[0].handlerKey, 0x111u) << "the handler must match too";
            Completes(Token(&t) + Int(3) + Int(0x222) + "lib 6034", &listener);
            EXPECT_EQ(target.listeners[1].handlerKey, 0u);
            Completes(Token(&t) + Int(3) + Int(0x444) + "lib 6033", &listener);
            EXPECT_EQ(target.listeners.size(), 2u) << "a freed entry is used again";
        } else {
            Completes(Token(&t) + Int(3) + "lib 6034", &listener);
            EXPECT_EQ(target.listeners[0].handlerKey, 0u);
        }
        // A target without an instance takes no listener.
        GameObject& bare = Plain();
        Completes(Token(&bare) + Int(3) + Int(0x555) + "lib 6033", &listener);
    }
}

TEST_F(ObjectLifetimeNativesTest, KillingTheRunningObjectHaltsItsTrack) {
    GameObject& o = world->Object(Flags::Hierarchy).Enter();
    EXPECT_EQ(Call("lib 8113\n int 7\n int 8", &o, &o), AI::Status::Halt);
    EXPECT_EQ(Values(), 0) << "no node after the kill ran";
    EXPECT_TRUE(Objects::IsLive(&o)) << "a loaded object stays registered";
    EXPECT_EQ(o.state.listed, 0);
    EXPECT_FALSE(Engine::World::ListHolds(world->World().listedObjects, &o));

    // Another object is killed and the track goes on.
    GameObject& other = world->Object(Flags::Hierarchy).Enter();
    EXPECT_EQ(Call("lib 8113\n int 7", &other, &o), AI::Status::Completed);
    EXPECT_EQ(IntAt(0), 7);
}

// The copy's own track kills it: its instance goes with it, and the track runner stops at the Halt
// without touching the instance again (a sanitized build sees any late use).
TEST_F(ObjectLifetimeNativesTest, ASpawnedCopyKilledByItsOwnTrackIsGoneAndTheMachineLeavesItsInstance) {
    AI::Instance& script = Counting({.tracks = {{0, "lib 8113\n var int 0\n op inc"}}});
    GameObject& pattern = Scripted(script);
    pattern.worldTransform.matrix.SetTranslation({1, 0, 0});
    world->World().AddObject(&pattern, true);
    Completes(Vectors({{3, 4, 5}}) + Token(&pattern) + "lib 8103", &pattern);
    GameObject* copy = Objects::LiveFromToken(BitsAt(0));
    ASSERT_NE(copy, nullptr);
    ExpectNear(copy->worldTransform.matrix.Translation(), {3, 4, 5}, "spawned where asked");
    EXPECT_NE(copy->flagWord & Flags::SpawnedCopy, 0u);
    ASSERT_NE(copy->aiInstance, nullptr);
    ASSERT_NE(copy->aiInstance, &script) << "the copy runs an instance of its own";
    RunsTracksOfACopyThatKillsItself(*copy, script);
}

// A function run at once (6020) that kills the running object stops its caller too: the caller's track
// belongs to the object that is gone, so nothing after the 6020 runs and the track runner leaves the
// freed instance alone (a sanitized build sees any late use).
TEST_F(ObjectLifetimeNativesTest, AFunctionThatKillsTheRunningObjectStopsTheTrackThatRanIt) {
    constexpr std::uint32_t KillerKey = 0x0A00F0E1;
    Code("lib 8113\n int 9", KillerKey);
    const std::string runKiller = "track " + std::to_string(KillerKey) + "\n lib 6020\n ";

    GameObject& o = world->Object(Flags::Hierarchy).Enter();
    EXPECT_EQ(Call(Int(7) + runKiller + Int(8), &o, &o), AI::Status::Halt);
    EXPECT_EQ(Values(), 1) << "neither the function's nor the caller's nodes after the kill ran";
    EXPECT_EQ(IntAt(0), 7);
    EXPECT_EQ(o.state.listed, 0) << "the object was retired";

    AI::Instance& script = Counting({.tracks = {{0, runKiller + "var int 0\n op inc"}}});
    GameObject* copy = SpawnCopyOf(script);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->aiInstance, nullptr);
    RunsTracksOfACopyThatKillsItself(*copy, script);
}

// A handler that kills its own object: a spawned copy is freed, so the walk over its instance's listeners
// ends there (a sanitized build sees any late read); a loaded object is only retired and stays registered,
// so its listeners still hear the event.
TEST_F(ObjectLifetimeNativesTest, AnEventHandlerThatKillsItsOwnObjectEndsTheWalkOnlyWhenTheObjectIsGone) {
    constexpr std::uint32_t CountKey = 0x0A00F0E4;
    Code(CountEvent, CountKey);
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "a spawned copy" : "a loaded object");
        AI::Instance& listening = Counting();
        GameObject& listener = Scripted(listening);
        AI::Instance& killer = Counting({.handlers = {{2, "lib 8113\n int 9"}}});
        killer.listeners = {AI::Listener::For(&listener, CountKey, 2)};
        GameObject* o = copy ? SpawnCopyOf(killer) : &Scripted(killer);
        ASSERT_NE(o, nullptr);
        if (copy)
            o->aiInstance->listeners = killer.listeners;
        const std::uint32_t token = Objects::TokenOf(o);
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = nullptr;

        EXPECT_TRUE(AI::SendObjectEvent(o, 2, false));
        EXPECT_EQ(Objects::LiveFromToken(token) == nullptr, copy) << "a copy is freed, a loaded object stays";
        EXPECT_EQ(IntVar(listening, 0), copy ? 0 : 1);
        EXPECT_EQ(AI::Regs.currentObject, nullptr) << "the registers are back";
    }
}

// A copy whose start event kills it is gone before the spawn reads it again: the spawn gives no object.
TEST_F(ObjectLifetimeNativesTest, ACopyThatKillsItselfOnItsStartEventIsNotReturned) {
    AI::Instance& script = Counting({.handlers = {{5, "lib 8113"}}});
    EXPECT_EQ(SpawnCopyOf(script), nullptr);
    EXPECT_EQ(BitsAt(0), 0u) << "the spawn gives no object";
}

// A copy's track sends an event to another object whose handler kills the copy: the copy's instance and
// the rest of its run are gone, so the sending native stops the track there. The marker native after it
// never runs (a sanitized build also sees any late use of the freed instance).
TEST_F(ObjectLifetimeNativesTest, ACopyKilledByTheHandlerOfAnEventItsTrackSentStopsAtTheSend) {
    constexpr std::uint16_t Marker = 4096;
    static int marks;
    marks = 0;
    const LibrarySlotHandler marker(Marker, [](AI::Node* node) {
        ++marks;
        return node + 1;
    });
    InGame(1); // the message event and the listener's event 10 go in the later games
    // The target's token is the copy's int variable at offset 4: the track pushes the native's arguments,
    // selects the target and runs the native.
    const struct {
        std::uint16_t native;
        std::int32_t event;
        std::string arguments;
        bool removed; // the target is shown again
    } cases[] = {
        {8114, 5, "int 254\n", false},                       // entering play
        {8153, 5, "int 0\n", true},                          // shown again
        {8054, 9, "int 1\n int 2\n", false},                 // a message
        {8067, 9, "int 1\n int 2\n int 3\n", false},         // a message with values
        {8064, 9, "int 0\n int 0\n int 1\n int 2\n", false}, // a message with a sound
        {6033, 10, "var int 4\n int 10\n int 291\n", false}, // listening for event 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.native);
        const std::string track = c.arguments + " var int 4\n op select\n lib " + std::to_string(c.native) +
                                  "\n lib " + std::to_string(Marker) + "\n var int 0\n op inc";
        AI::Instance& script =
            Script(VariableSetWriter().Int(0xA1, 0).Int(0xA2, 0), {.tracks = {{0, track}}});
        GameObject* copy = SpawnCopyOf(script);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->aiInstance, nullptr);
        AI::Instance& targetScript =
            Counting({.handlers = {{c.event, Token(copy) + "op select\n lib 8113"}}});
        GameObject& target = Scripted(targetScript);
        world->World().AddObject(&target, true);
        target.state.removed = c.removed ? 1 : 0;
        const std::int32_t targetToken = static_cast<std::int32_t>(Objects::TokenOf(&target));
        std::memcpy(copy->aiInstance->liveVariables.data() + 4, &targetToken, sizeof targetToken);

        RunsTracksOfACopyThatKillsItself(*copy, script);
        EXPECT_EQ(marks, 0) << "nothing after the send ran";
    }
}

// Settling sends event 3 and then goes over the object's bones. An animated copy whose event 3 kills it
// takes its bones with it: the settling (holding the copy as the animation pass does) finds no bone left
// to read (a sanitized build sees any read of a freed bone).
TEST_F(ObjectLifetimeNativesTest, AnAnimatedCopyKilledByItsEvent3IsSettledNoFurther) {
    AI::Instance& script = Counting({.handlers = {{3, "lib 8113"}}});
    GameObject& pattern = Scripted(script, Flags::Animated | Flags::Hierarchy);
    world->World().AddObject(&pattern, true);
    Completes(Vectors({{0, 0, 0}}) + Token(&pattern) + "lib 8103", &pattern);
    GameObject* copy = Objects::LiveFromToken(BitsAt(0));
    ASSERT_NE(copy, nullptr);
    std::vector<std::uint32_t> boneTokens;
    for (int i = 0; i < 3; ++i) {
        GameObject& bone = world->Object(Flags::PartObject).Enter();
        copy->animation.partList.parts.push_back(&bone);
        boneTokens.push_back(Objects::TokenOf(&bone));
    }
    copy->animation.playback.skeletonOwner = copy;
    copy->animation.playback.notificationFlags = 0;
    const std::uint32_t token = Objects::TokenOf(copy);
    AI::Regs.currentObject = nullptr;
    AI::Regs.selectedObject = nullptr;

    std::pmr::monotonic_buffer_resource memory;
    Engine::World::ActivationGroup group{Engine::World::StepParameters{}, &memory};
    const std::shared_ptr<GameObject> held = Objects::SharedFromPointer(copy);
    Engine::Animation::SettleObjectAnimation(*copy, group);
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr) << "event 3 killed the copy";
    for (const std::uint32_t bone : boneTokens)
        EXPECT_EQ(Objects::LiveFromToken(bone), nullptr) << "its bones went with it";
    EXPECT_TRUE(held->animation.partList.parts.empty());
}

// The track runner's pending event 11 goes to the first listener for it; a listener's handler that kills
// the running copy ends the copy's run there, before its freed instance is read again.
TEST_F(ObjectLifetimeNativesTest, AnEvent11HandlerThatKillsTheRunningCopyEndsItsRun) {
    constexpr std::uint32_t KillerKey = 0x0A00F0E3;
    Code("lib 8113", KillerKey);
    AI::Instance& script = Counting({.tracks = {{2, "var int 0\n op inc"}}});
    GameObject* copy = SpawnCopyOf(script);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->aiInstance, nullptr);
    copy->aiInstance->listeners.push_back(AI::Listener::For(copy, KillerKey, 11));
    copy->aiInstance->pendingEvent11 = 1;
    const std::uint32_t token = Objects::TokenOf(copy);
    AI::Regs.currentObject = copy;
    AI::Regs.selectedObject = copy;
    EXPECT_TRUE(AI::RunInstanceTracks(copy->aiInstance));
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr) << "the listener killed the copy";
    AI::Regs.currentObject = nullptr;
    AI::Regs.selectedObject = nullptr;
}

// Inside a script function call, the Halt of a function run at once that killed the running object ends
// the script with the machine's error instead of going on in the call.
TEST_F(ObjectLifetimeNativesTest, AKillingFunctionRunInsideAFunctionCallEndsTheScript) {
    constexpr std::uint32_t KillerKey = 0x0A00F0E2;
    Code("lib 8113", KillerKey);
    GameObject& o = world->Object(Flags::Hierarchy).Enter();
    Declare(21);
    Prepared("fn 21\n track " + std::to_string(KillerKey) + "\n lib 6020\n int 8\n endfn");
    AI::Regs.currentObject = &o;
    AI::Regs.selectedObject = &o;
    EXPECT_EQ(FatalOf(Linked("call 21\n endargs")), "status inside a function call");
    EXPECT_EQ(o.state.listed, 0) << "the object was retired";
    AI::Regs.currentObject = nullptr;
    AI::Regs.selectedObject = nullptr;
}

TEST_F(ObjectLifetimeNativesTest, ASpawnBesideAFullBroadPhaseGetsNoVolume) {
    GameObject& pattern = world->Object(Flags::Hierarchy).At(1, 0, 0).Enter();
    Engine::World::Broadphase& bp = world->World().broadphase;
    const auto saved = bp.slots;
    bp.slots.fill(&pattern);
    Completes(Vectors({{0, 0, 0}}) + Token(&pattern) + "lib 8103", &pattern);
    bp.slots = saved;
    GameObject* copy = Objects::LiveFromToken(BitsAt(0));
    ASSERT_NE(copy, nullptr) << "the copy is made all the same";
    EXPECT_EQ(copy->headerId, 0xFFFF);

    // Without a live home object nothing is spawned.
    Completes(Vectors({{0, 0, 0}}) + Int(0) + "lib 8103", &pattern);
    EXPECT_EQ(BitsAt(0), 0u);
}

TEST_F(ObjectLifetimeNativesTest, EnteringPlaySendsTheStartEventsOnlyForTheModesThatAskForThem) {
    const struct {
        std::int32_t mode;
        std::int32_t events;
    } cases[] = {{-1, 2}, {-2, 2}, {254, 2}, {13, 0}, {0, 0}};
    for (const auto& c : cases) {
        AI::Instance& script = Counting({.handlers = {{4, CountEvent}, {5, CountEvent}}});
        GameObject& o = Scripted(script);
        world->World().AddObject(&o, true);
        o.state.hidden = 1;
        Completes(Int(c.mode) + "lib 8114", &o);
        EXPECT_EQ(IntVar(script, 0), c.events) << c.mode;
        EXPECT_TRUE(Objects::IsLive(&o));
    }
}

TEST_F(ObjectLifetimeNativesTest, AZoneIsMadeOnceFromTheObjectAndRemoved) {
    GameObject& o = world->Object(Flags::Hierarchy).At(2, 0, 0).Sphere({0, 0, 1}, 9).Enter();
    o.aiProperties.vector8[1] = 5.0f; // raised to no more than -0.1
    o.aiProperties.vector9[1] = 1.0f; // raised to at least 2
    const std::int32_t ids[3] = {11, 12, 13};
    std::memcpy(AI::LocalsArena + 256, ids, sizeof ids);
    const std::string add = Int(0x51) + Int(0x52) + "local int 256\n " + Int(3) + Int(1) + "lib 8026";
    Completes(add, &o);
    Completes(add, &o);
    auto& zones = world->World().streamingZones;
    ASSERT_EQ(zones.size(), 1u) << "one zone per object";
    const auto& zone = *zones.front();
    EXPECT_EQ(zone.objects, (std::vector<std::uint32_t>{11, 12, 13}));
    EXPECT_EQ(zone.packKey, 0x52u);
    EXPECT_EQ(zone.homeWorldKey, 0x51u);
    EXPECT_EQ(zone.teardownYield, 1u);
    ExpectNear(zone.origin, {2, 0, 0});
    ExpectNear(zone.centre, {2, 0, 1});
    EXPECT_LE(zone.boxMin.y, -0.1f);
    EXPECT_GE(zone.boxMax.y, 2.0f);

    Completes("lib 8030", &o);
    EXPECT_TRUE(zones.empty());

    // The ids come from the variable and no further, whatever the count says.
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 21));
    GameObject& owner = Scripted(script);
    ASSERT_EQ(Call(Int(0x51) + Int(0x52) + "var int 0\n " + Int(1000) + Int(0) + "lib 8026", &owner, &owner,
                   &script),
              AI::Status::Completed);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones.front()->objects, (std::vector<std::uint32_t>{21}));
    Completes("lib 8030", &owner);
    EXPECT_TRUE(zones.empty());

    // An object without a home world makes none.
    GameObject& homeless = Plain();
    homeless.homeWorld = nullptr;
    Completes(add, &homeless);
    EXPECT_TRUE(zones.empty());
}

// During a rewind an object kept for its AI runs its tracks, then hears event 7. A spawned copy whose track
// kills it is gone by then: the event is not sent to it (a sanitized build sees any read of the freed copy).
TEST_F(ObjectLifetimeNativesTest, ACopyKeptForItsAiThatKillsItselfDuringARewindHearsNoRewindEvent) {
    namespace Rewind = Engine::World::Rewind;
    Karnwick::Testing::RecorderScope recorder;
    AI::Instance& script = Counting({.tracks = {{0, "lib 8113"}}, .handlers = {{7, "var int 0\n op inc"}}});
    GameObject* copy = SpawnCopyOf(script);
    ASSERT_NE(copy, nullptr);
    Karnwick::Testing::Recordable(*copy, {11});
    Rewind::RegisterObject(copy);
    ASSERT_NE(Rewind::FindEntry(copy), nullptr);
    const std::uint32_t token = Objects::TokenOf(copy);
    recorder.Record(120);
    Rewind::RecordFrame();
    recorder.Clock().state = 3;
    Rewind::WorldStep();
    EXPECT_EQ(Objects::LiveFromToken(token), nullptr) << "the copy's track killed it";
    EXPECT_EQ(IntVar(script, 0), 0) << "the template's instance heard nothing";
}

TEST_F(ObjectLifetimeNativesTest, AMarkedRecordingKeysTheNextStepAndAnObjectLeftOutOfItStaysSo) {
    namespace Rewind = Engine::World::Rewind;
    Karnwick::Testing::RecorderScope recorder;
    GameObject& o = Karnwick::Testing::Recordable(world->Object(Flags::Behaviour).At(1, 0, 0).Enter(), {8});
    Rewind::RegisterObject(&o);
    Rewind::Entry* entry = Rewind::FindEntry(&o);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Ring(Rewind::Tracks::Position), nullptr);
    recorder.Record(1);
    ASSERT_EQ(entry->force, 0u);

    Completes("lib 15754", &o);
    EXPECT_EQ(entry->force, 1u);
    const std::uint16_t keys = entry->Ring(Rewind::Tracks::Position)->Count();
    recorder.Record(1);
    EXPECT_EQ(entry->force, 0u) << "the step's capture clears the mark";
    EXPECT_EQ(entry->Ring(Rewind::Tracks::Position)->Count(), keys + 2)
        << "the marked step keys the position, the previous key repeated first";

    Completes("lib 15792", &o);
    EXPECT_EQ(Rewind::FindEntry(&o), nullptr);
    Completes("lib 15754", &o);
    EXPECT_EQ(Rewind::FindEntry(&o), nullptr) << "marking makes no recording";
    Completes("lib 15754", nullptr);
}

} // namespace
