// The race hooks and the ways into and out of a race: beginning, the solo race, the route gate's section
// changes with the attach native's watch, and the reset.
#include "multiplayer/Race.h"

#include "support/RaceSnapshots.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/IdMap.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/RaceUiCalls.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "core/Random.h"
#include "profiles/RaceRecords.h"
#include "support/SessionSounds.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

namespace mp = Engine::Multiplayer;
namespace AI = Engine::AI;

// Drives a race through its global entry points and checks what each leaves in the shared state:
// the hook table, the tracker, the route gate, the watch record and the attach native's slot. The
// fixture first puts LibraryAttach in that slot, so the tests can tell by address whether the slot
// holds the library's handler or the watching one. Networked cases start with BeginRace and move
// on with RaceStartPointHook. Solo cases start with StartSoloRace, report the level as started,
// and then pass commands to the race state through SendRaceCommands. Each test needs a fresh
// start, because this state outlives the test object.
AI::Node* LibraryAttach(AI::Node* node) {
    return node + 1;
}

// Saves the process-wide values the tests change and puts them back, so that neither the order of
// the tests nor a failed one affects the next.
class RaceHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An entry of 0 is taken to mean that the id tables are not filled yet, and the slot read
        // below would then be useless.
        if (AI::IdMapEntry(mp::AttachNativeId) == 0)
            AI::InitIdTables();
        slot = AI::IdMapEntry(mp::AttachNativeId);
        // The slot indexes LibraryTable directly in Slot(), so it has to be below LibrarySlotCount
        // before a test runs.
        ASSERT_LT(slot, static_cast<std::uint32_t>(AI::LibrarySlotCount));
        // SetLibrarySlot hands back the handler it replaces, which TearDown needs to restore the
        // table.
        ownHandler = AI::SetLibrarySlot(AI::LibraryTableNumber, static_cast<std::uint16_t>(slot), LibraryAttach);
        mapsPresent = Engine::Profiles::MultiplayerMapsPresent;
        // BeginRace and StartSoloRace refuse to start without the maps; tests of that refusal
        // clear the flag themselves.
        Engine::Profiles::MultiplayerMapsPresent = true;
        mp::SetNowMsForTesting(5000);
    }
    void TearDown() override {
        // The reset comes before the slot is restored: a watch still open puts its saved
        // LibraryAttach back, and in the other order that would overwrite the library's own
        // handler.
        mp::ResetRaceState();
        mp::SetNowMsForTesting(std::nullopt);
        Engine::Profiles::MultiplayerMapsPresent = mapsPresent;
        AI::SetLibrarySlot(AI::LibraryTableNumber, static_cast<std::uint16_t>(slot), ownHandler);
    }
    static mp::RaceSnapshot Marathon() { return Karnwick::Testing::LoadingRaceSnapshot("dv-marathon-1"); }
    // Goes from a route position to a section index and then to that section's key. It reads the
    // current tracker's route, so a race must have begun. Start points are matched by worldKey,
    // while progress events elsewhere in these tests use currentWorldKey.
    static std::uint32_t WorldKeyAt(std::size_t position) {
        return mp::SectionTable()[mp::CurrentRaceTracker().Route()[position]].worldKey;
    }
    // Reads the table anew on each call, so a check sees the handler installed at that moment.
    AI::Handler Slot() const { return AI::LibraryTable[slot]; }

    std::uint32_t slot = 0;
    AI::Handler ownHandler = nullptr;
    bool mapsPresent = false;
};

TEST_F(RaceHooksTest, AResetWithoutARaceChangesNothing) {
    // A copy of the whole table, so that a write to a slot other than the attach native's would
    // show as well.
    const std::array<AI::Handler, AI::LibrarySlotCount> table = AI::LibraryTable;
    mp::ResetRaceState();
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    EXPECT_FALSE(mp::CurrentRaceTracker().Active());
    EXPECT_FALSE(mp::SoloRaceActive());
    EXPECT_EQ(AI::LibraryTable, table);
    EXPECT_EQ(mp::CourseMapNumber(), 0);
}

TEST_F(RaceHooksTest, BeginRaceInstallsTheHooksAndFillsTheRouteGate) {
    const mp::RaceSnapshot snapshot = Marathon();
    // The refusal comes first, while no race is active, so the null hook table proves that the
    // failed call installed nothing.
    Engine::Profiles::MultiplayerMapsPresent = false;
    EXPECT_FALSE(mp::BeginRace(snapshot, 1));
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    Engine::Profiles::MultiplayerMapsPresent = true;
    // Both flags are raised beforehand; otherwise the checks below could not tell a cleared flag
    // from one that was never set.
    mp::LeaveRequested() = true;
    mp::CameraHintShown() = true;
    ASSERT_TRUE(mp::BeginRace(snapshot, 1));
    EXPECT_EQ(mp::ActiveRaceHooks(), &mp::RaceHookTable());
    EXPECT_FALSE(mp::LeaveRequested());
    EXPECT_FALSE(mp::CameraHintShown());
    const mp::RouteGate& gate = mp::ActiveRouteGate();
    ASSERT_EQ(gate.worldKeys.size(), 4u);
    // The gate leaves out the starting section, so its entries lag the route by one: entry 0 is
    // route position 1 and entry 3 is position 4. The route is that of slot 1, the slot passed to
    // BeginRace.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(gate.worldKeys[i - 1], mp::SectionTable()[snapshot.routes[1][i]].worldKey);
    // Every marathon-1 route starts in section 4.
    EXPECT_EQ(mp::CourseMapNumber(), static_cast<std::int32_t>(mp::SectionTable()[4].hookValue));
    // The player is still at position 0, so position 1 is the next section and may be entered,
    // while position 2 would skip one. A key that belongs to no section is let through, which
    // leaves other worlds' start points working.
    EXPECT_FALSE(mp::RaceAllowsStartPointHook(WorldKeyAt(2)));
    EXPECT_TRUE(mp::RaceAllowsStartPointHook(WorldKeyAt(1)));
    EXPECT_TRUE(mp::RaceAllowsStartPointHook(0x12345678)) << "no section's world";
}

TEST_F(RaceHooksTest, AStartPointTakenTwiceAdvancesOnceAndWatchesOnce) {
    ASSERT_TRUE(mp::BeginRace(Marathon(), 0));
    // Held by reference, so the later checks read the live record. The generation is compared with
    // its value here, since earlier races may have raised it.
    mp::NativeWatchRecord& watch = mp::NativeWatch();
    const std::uint64_t generation = watch.generation;
    mp::RaceStartPointHook(WorldKeyAt(1));
    EXPECT_EQ(mp::ActiveRouteGate().position, 1u);
    EXPECT_EQ(watch.generation, generation + 1);
    EXPECT_EQ(watch.state, mp::WatchAwaitingAttach);
    const mp::RaceSection& section = mp::SectionTable()[mp::CurrentRaceTracker().Route()[1]];
    // The watch takes both keys from the section being entered, route position 1, and not from the
    // one being left.
    EXPECT_EQ(watch.mountKey, section.keyA);
    EXPECT_EQ(watch.controllerKey, section.keyB);
    EXPECT_EQ(Slot(), &mp::WatchedNativeHandler);
    EXPECT_EQ(watch.savedHandler, &LibraryAttach);

    // The gate already stands at position 1, so the same start point must neither advance it nor
    // restart the watch.
    mp::RaceStartPointHook(WorldKeyAt(1));
    EXPECT_EQ(mp::ActiveRouteGate().position, 1u);
    EXPECT_EQ(watch.generation, generation + 1) << "no second watch";

    // The next section before the first watch ended: the first swap is undone before the second.
    mp::RaceStartPointHook(WorldKeyAt(2));
    EXPECT_EQ(watch.generation, generation + 2);
    // Had the second swap saved what it found in the slot, this would be WatchedNativeHandler, and
    // the reset below would restore the watching handler instead of the library's.
    EXPECT_EQ(watch.savedHandler, &LibraryAttach);
    EXPECT_EQ(Slot(), &mp::WatchedNativeHandler);

    mp::ResetRaceState();
    EXPECT_EQ(Slot(), &LibraryAttach) << "the reset restores the attach native";
    EXPECT_EQ(watch.state, mp::WatchIdle);
}

TEST_F(RaceHooksTest, TheWatchEndsAfterTwoIdleReadingsOfAWorldRunningStep) {
    ASSERT_TRUE(mp::BeginRace(Marathon(), 0));
    mp::RaceStartPointHook(WorldKeyAt(1));
    mp::NativeWatchRecord& watch = mp::NativeWatch();
    // The state is set by hand because no attach native runs in this test.
    watch.state = mp::WatchAttached; // the player attached: the native is back
    mp::RestoreWatchedNative();
    Engine::Core::RenderManagerPass pass;
    // The second argument tells whether the step runs the world. The readings go Attached, still
    // Attached after false, ControllerIdleOnce after the first true, and Idle after the second.
    mp::RaceStepHook(pass, false);
    EXPECT_EQ(watch.state, mp::WatchAttached) << "a step that does not run the world";
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(watch.controllerToken, 0u) << "no controller is loaded: it counts as idle";
    EXPECT_EQ(watch.state, mp::WatchControllerIdleOnce);
    const std::uint64_t generation = watch.generation;
    mp::RaceStepHook(pass, true);
    EXPECT_EQ(watch.state, mp::WatchIdle);
    // Ending a watch raises the generation too, just as starting one does.
    EXPECT_EQ(watch.generation, generation + 1);
}

TEST_F(RaceHooksTest, ASlotAtTheTableEndDisablesOnlyTheSwap) {
    ASSERT_TRUE(mp::BeginRace(Marathon(), 0));
    const std::uint16_t own = AI::IdMap[mp::AttachNativeId];
    // LibrarySlotCount is one past the last valid index, the smallest slot number that must not be
    // written.
    AI::IdMap[mp::AttachNativeId] = static_cast<std::uint16_t>(AI::LibrarySlotCount);
    const std::array<AI::Handler, AI::LibrarySlotCount> table = AI::LibraryTable;
    mp::RaceStartPointHook(WorldKeyAt(1));
    // The record is copied and the table compared while the bad entry is in place. The entry is
    // then restored before the checks, so TearDown works with the right slot whatever they find.
    const mp::NativeWatchRecord watch = mp::NativeWatch();
    const bool unchanged = AI::LibraryTable == table;
    AI::IdMap[mp::AttachNativeId] = own;
    EXPECT_TRUE(unchanged);
    // With no swap there is no handler to put back, yet the watch itself still waits for the
    // attach.
    EXPECT_EQ(watch.savedHandler, nullptr);
    EXPECT_EQ(watch.state, mp::WatchAwaitingAttach);
}

TEST_F(RaceHooksTest, ASoloStartRefusesBadNamesAndCoursesWithNothingChanged) {
    // One character over the limit: the solo sprint test below starts with a name of 32.
    const std::string longName(33, 'a');
    struct Case {
        const char* course;
        std::string name;
        bool maps;
    };
    // Each row breaks one condition and keeps the others valid: name too long, unknown course,
    // empty name, maps absent.
    const Case cases[] = {{"dv-sprint-1", longName, true},
                          {"dv-sprint-9", "Ana", true},
                          {"dv-sprint-1", "", true},
                          {"dv-sprint-1", "Ana", false}};
    for (const Case& c : cases) {
        Engine::Profiles::MultiplayerMapsPresent = c.maps;
        EXPECT_FALSE(mp::StartSoloRace(c.course, c.name)) << c.course << " " << c.name;
        EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
        EXPECT_FALSE(mp::SoloRaceActive());
    }
}

TEST_F(RaceHooksTest, ASoloSprintRunsFromLoadingToItsFinish) {
    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", std::string(32, 'a')));
    ASSERT_TRUE(mp::SoloRaceActive());
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    ASSERT_TRUE(tracker.Active());
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Loading);
    EXPECT_EQ(mp::CourseMapNumber(), static_cast<std::int32_t>(mp::SectionTable()[0].hookValue));
    EXPECT_FALSE(mp::RaceHoldsWorldHook()) << "the level is not loaded yet";

    mp::RaceLevelStartedHook();
    EXPECT_TRUE(mp::RaceHoldsWorldHook()) << "loaded, still in the Loading phase";
    // The first send after the level start takes the race from Loading to Racing, which also lets
    // the world go.
    mp::SendRaceCommands();
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Racing);
    EXPECT_FALSE(mp::RaceHoldsWorldHook());
    mp::SendRaceCommands(); // the start position goes out
    EXPECT_EQ(mp::SoloRaceState()->Snapshot().players[0].checkpoint, 0);

    const auto world = [&](std::size_t position) {
        return mp::SectionTable()[tracker.Route()[position]].currentWorldKey;
    };
    // A section counts from 0 to 90. Reporting 90 at position 0 completes it, and the reports of 0
    // and 45 at position 1 then leave checkpoint 1 with progress 45. Each report is sent at once,
    // so the race state sees them one by one.
    for (const auto& [position, progress] : {std::pair{0u, 90u}, {1u, 0u}, {1u, 45u}}) {
        tracker.HandleRaceEvent(world(position), mp::ProgressCode | progress);
        mp::SendRaceCommands();
    }
    EXPECT_EQ(mp::SoloRaceState()->Snapshot().players[0].checkpoint, 1);
    EXPECT_EQ(mp::SoloRaceState()->Snapshot().players[0].sectionProgress, 45);
    // The sprint has two sections, so 90 at position 1 completes the route.
    tracker.HandleRaceEvent(world(1), mp::ProgressCode | 90);
    mp::SendRaceCommands();
    EXPECT_EQ(tracker.Snapshot().phase, mp::RacePhase::Finished);
    // The winner is counted from 1: the runner stored in players[0] is reported as 1.
    EXPECT_EQ(tracker.Snapshot().winner, 1);
    EXPECT_TRUE(tracker.IsOver());
    // The world is held at both ends of a race, while loading and after the finish, and runs in
    // between.
    EXPECT_TRUE(mp::RaceHoldsWorldHook());

    // The game does not take the exit here: the return stays not pending and the race goes on.
    mp::ReturnToMaps();
    EXPECT_FALSE(mp::PendingReturn().pending);
    EXPECT_TRUE(tracker.Active());
    mp::StopSoloRace();
    EXPECT_FALSE(mp::SoloRaceActive());
}

TEST_F(RaceHooksTest, TheRaceCommandGroupReachesTheTrackerOrAsksForTheCameraHint) {
    const std::uint32_t exitKey = mp::SectionTable()[3].exitKey;
    EXPECT_FALSE(mp::RaceTrackerActive());
    // The return value is 0 in each case here, so the hint flag is what tells the cases apart.
    EXPECT_EQ(mp::HandleRaceUiEvent(mp::SectionExitCode, exitKey), 0);
    EXPECT_FALSE(mp::CameraHintRequested()) << "no race";

    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    EXPECT_TRUE(mp::RaceTrackerActive());
    EXPECT_EQ(mp::HandleRaceUiEvent(mp::SectionExitCode, 0x12345678), 0);
    EXPECT_FALSE(mp::CameraHintRequested()) << "not a section's exit";
    EXPECT_EQ(mp::HandleRaceUiEvent(mp::SectionExitCode, exitKey), 0);
    EXPECT_TRUE(mp::CameraHintRequested());

    // The tracker's commands go out at once: the solo race state is racing after the level started.
    mp::RaceLevelStartedHook();
    const std::uint32_t first = mp::SectionTable()[mp::CurrentRaceTracker().Route()[0]].currentWorldKey;
    // HandleRaceUiEvent takes the code first and the key second, the reverse of the tracker's
    // HandleRaceEvent.
    EXPECT_EQ(mp::HandleRaceUiEvent(mp::ProgressCode | 10, first), 0);
    // This test never calls SendRaceCommands, so the Racing phase shows that the event handler
    // sent the queued commands itself.
    EXPECT_EQ(mp::SoloRaceState()->Snapshot().phase, mp::RacePhase::Racing);
    EXPECT_FALSE(mp::RaceIsOver());
}

TEST_F(RaceHooksTest, ThePendingReturnOpensTheSoloPageOrTheLobbyOnce) {
    EXPECT_EQ(mp::PendingReturnMenu(), -1);
    // A first member of 1 leads to menu 4 and 0 to menu 9. Asking clears the pending flag, so the
    // second call gives -1.
    mp::PendingReturn() = {1, true};
    EXPECT_EQ(mp::PendingReturnMenu(), 4);
    EXPECT_EQ(mp::PendingReturnMenu(), -1);
    mp::PendingReturn() = {0, true};
    EXPECT_EQ(mp::PendingReturnMenu(), 9);
    EXPECT_FALSE(mp::PendingReturn().pending);
}

TEST_F(RaceHooksTest, TheAnnouncerStepsTheRandomStateAndNeverRepeatsAPick) {
    // The first section of "dv-sprint-1" speaks in voice 0; the pace announcement (kind 1) has eight sounds.
    const std::vector<std::uint32_t> pace = {0x8B0016, 0x8B0017, 0x8B0018, 0x8B0019,
                                             0x8B001A, 0x8B001B, 0x8B001C, 0x8B001D};
    Karnwick::Testing::SessionSounds sounds(2, pace);
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    // The random state is global, so it is saved here and put back before the checks.
    const std::uint32_t savedRandom = Engine::Core::RandomState();
    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    mp::RaceLevelStartedHook();
    mp::SendRaceCommands();
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    const auto report = [&](std::size_t position, std::uint32_t progress) {
        tracker.HandleRaceEvent(mp::SectionTable()[tracker.Route()[position]].currentWorldKey,
                                mp::ProgressCode | progress);
        mp::SendRaceCommands();
    };
    // From x = 20: x = 20 x 214013 + 2531011 gives (x >> 16) & 0x7fff = 103, index 7; the next step gives
    // 26079, index 7 again, which the last-pick rule moves on to index 0.
    Engine::Core::RandomState() = 20;
    report(0, 80);
    mp::PlayAnnouncements();
    // These two reports carry the race into position 1, where the pace can be announced a second
    // time.
    report(0, 90);
    report(1, 0);
    report(1, 80);
    mp::PlayAnnouncements();
    const std::uint32_t random = Engine::Core::RandomState();
    Engine::Core::RandomState() = savedRandom;
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0x8B001D, 0x8B0016}));
    // Exactly two steps were taken: moving from the repeated index 7 to index 0 draws no further
    // number. The unsigned arithmetic wraps at 32 bits.
    EXPECT_EQ(random, (20u * 214013u + 2531011u) * 214013u + 2531011u);
}

TEST_F(RaceHooksTest, EveryWayOutRestoresTheAttachNative) {
    for (void (*leave)() : {&mp::ResetRaceState, &mp::EndMultiplayer, &mp::StopSession}) {
        ASSERT_TRUE(mp::BeginRace(Marathon(), 0));
        mp::RaceStartPointHook(WorldKeyAt(1));
        // Without a swap in place, the check after leaving would pass even if nothing had been
        // restored.
        ASSERT_EQ(Slot(), &mp::WatchedNativeHandler);
        leave();
        EXPECT_EQ(Slot(), &LibraryAttach);
        EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
        EXPECT_FALSE(mp::CurrentRaceTracker().Active());
    }
}

TEST_F(RaceHooksTest, ARefusedCommandEndsTheRaceForTheTrackerWithoutARetry) {
    ASSERT_TRUE(mp::StartSoloRace("dv-sprint-1", "Ana"));
    mp::RaceLevelStartedHook();
    mp::SendRaceCommands();
    mp::RaceTracker& tracker = mp::CurrentRaceTracker();
    ASSERT_FALSE(tracker.IsOver());
    // A solo race has no opponent to send a trap to: the race state refuses it.
    mp::ClientCommand trap;
    trap.kind = mp::CommandKind::TriggerTrap;
    trap.trapId = 1;
    // Queued directly, without a game event, so the refusal depends on the race state alone.
    tracker.QueueCommand(trap);
    mp::SendRaceCommands();
    EXPECT_TRUE(tracker.IsOver());
    EXPECT_EQ(mp::SoloRaceState()->Snapshot().phase, mp::RacePhase::Racing) << "the race state goes on";
    // The refused trap must not stay queued, or the next send would offer it again.
    EXPECT_TRUE(tracker.TakeCommands().empty());
}

} // namespace
