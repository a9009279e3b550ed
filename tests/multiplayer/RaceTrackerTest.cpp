/*
 * Drives a RaceTracker, one player's side of a race, against an authoritative RaceState held in
 * the same process. Script events enter through HandleRaceEvent and server updates through
 * ApplySnapshot. Results are read from the queues that TakeCommands and TakeAnnouncements empty,
 * and from the trap counts and markers. Commands the tracker queues are checked but not passed on
 * to the state, so a test that needs a server-side change edits a copied snapshot or sends its own
 * command through Race. Begin comes first, while the race is loading; MarkLoaded and a Racing
 * snapshot follow before progress is reported.
 */
#include "multiplayer/RaceTracker.h"

#include "multiplayer/CourseTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using mp::CommandKind;
using mp::RacePhase;

// A networked race on the authoritative race state, both slots present, routes from fixed seeds.
struct Race {
    // The seed source captures this, so a Race has to stay where it was built. The member order
    // matters too: state is declared last, so seed and now already hold their values while it is
    // constructed.
    explicit Race(const char* course) : state(mp::RaceMode::Networked, Rules(), [this] { return seed++; }) {
        state.AddPlayer("Ana");
        state.AddPlayer("Bo");
        // Both slots have to choose the course before the race leaves the lobby; after these two
        // commands the snapshot is in Loading, which is what Begin accepts.
        Command(0, Select(course));
        Command(1, Select(course));
    }
    static mp::RaceRules Rules() {
        mp::RaceRules rules;
        // The clock in now stays at 1000, so with no countdown the two Loaded commands are enough
        // to reach Racing without moving time.
        rules.countdownMs = 0;
        return rules;
    }
    // Fills in the course alone; the kind keeps ClientCommand's default value.
    static mp::ClientCommand Select(const char* course) {
        mp::ClientCommand command;
        command.courseId = course;
        return command;
    }
    // Takes the command by value and stamps the current race id on the copy, so a caller can send
    // one command for both slots. The error text is dropped: a refusal shows only in the returned
    // bool, which the helpers here ignore.
    bool Command(std::uint32_t slot, mp::ClientCommand command) {
        command.raceId = state.Snapshot().raceId;
        std::string error;
        return state.ApplyCommand(slot, command, now, error);
    }
    void StartRacing() {
        mp::ClientCommand loaded;
        loaded.kind = CommandKind::Loaded;
        Command(0, loaded);
        Command(1, loaded);
    }
    // Moves a slot on the server side alone. The tracker learns of it when a later snapshot is
    // applied.
    void Progress(std::uint32_t slot, std::uint16_t checkpoint, std::uint16_t progress) {
        mp::ClientCommand command;
        command.kind = CommandKind::Progress;
        command.checkpoint = checkpoint;
        command.sectionProgress = progress;
        Command(slot, command);
    }
    // Counts up from 7 with each call, so the routes come out the same on every run.
    std::uint32_t seed = 7;
    std::uint64_t now = 1000;
    mp::RaceState state;
};

// Goes from route position to section index to world key, because events name a world and not a
// position. The position has to lie within the route; it is not checked here.
std::uint32_t WorldOf(const mp::RaceTracker& tracker, std::size_t position) {
    return mp::SectionTable()[tracker.Route()[position]].currentWorldKey;
}

// The defaults make an ordinary update: connected and without trap events. In RaceEvents the first
// list holds deliveries and the second acknowledgements.
void Apply(mp::RaceTracker& tracker, const mp::RaceSnapshot& snapshot, mp::RaceEvents events = {},
           bool connected = true) {
    tracker.ApplySnapshot(snapshot, connected, events, true);
}

// Reduces commands to their kinds, so that one comparison checks both their number and their
// order.
std::vector<CommandKind> Kinds(const std::vector<mp::ClientCommand>& commands) {
    std::vector<CommandKind> kinds;
    for (const mp::ClientCommand& command : commands)
        kinds.push_back(command.kind);
    return kinds;
}

// Reports progress (c, p) through the race script's event in the world of route position c.
void Report(mp::RaceTracker& tracker, std::size_t checkpoint, std::uint32_t progress) {
    // The progress is put into the low bits of the event code and carries no position. A report
    // for the wrong section is therefore made just by naming another position's world.
    tracker.HandleRaceEvent(WorldOf(tracker, checkpoint), mp::ProgressCode | progress);
}

// A racing tracker for slot 0, its start progress taken.
struct TrackedRace {
    // The order is the tracker's life cycle: Begin needs the Loading snapshot, so it runs before
    // StartRacing moves the state on. The Loaded command and the first Progress are then thrown
    // away, so a test sees only what it causes itself. EXPECT is used because ASSERT's return does
    // not compile in a constructor.
    explicit TrackedRace(const char* course) : race(course) {
        EXPECT_TRUE(tracker.Begin(race.state.Snapshot(), 0));
        tracker.MarkLoaded();
        race.StartRacing();
        Apply(tracker, race.state.Snapshot());
        tracker.TakeCommands();
        tracker.TakeAnnouncements();
    }
    // Moves slot 0 to the start of route position `checkpoint`.
    void Reach(std::size_t checkpoint) {
        // A section is left by completing it at 90 and then reporting 0 in the next world.
        // Reach(2) from the start reports 90 at 0, 0 at 1, 90 at 1 and 0 at 2. A checkpoint
        // already reached gives no reports.
        for (std::size_t c = tracker.Checkpoint(); c < checkpoint; ++c) {
            Report(tracker, c, 90);
            Report(tracker, c + 1, 0);
        }
        tracker.TakeCommands();
        tracker.TakeAnnouncements();
    }
    // Declared before the tracker because the constructor takes the tracker's first snapshot from
    // it.
    Race race;
    mp::RaceTracker tracker;
};

TEST(RaceTrackerTest, BeginRefusesWhatIsNotALoadingRaceOfThisContent) {
    Race race("dv-sprint-1");
    const mp::RaceSnapshot loading = race.state.Snapshot();
    ASSERT_EQ(loading.phase, RacePhase::Loading);
    struct Case {
        const char* name;
        void (*change)(mp::RaceSnapshot&);
        std::uint8_t slot;
    };
    // Each case spoils one thing in input that is otherwise accepted, as the last lines of the
    // test show, so the refusal comes from that one thing. The invalid route is put in routes[1]
    // and begun as slot 1, so it is the tracker's own route.
    const Case cases[] = {
        {"lobby", [](mp::RaceSnapshot& s) { s.phase = RacePhase::Lobby; }, 0},
        {"slot 2", [](mp::RaceSnapshot&) {}, 2},
        {"revision 3", [](mp::RaceSnapshot& s) { s.rules.contentRevision = 3; }, 0},
        {"steps 89", [](mp::RaceSnapshot& s) { s.rules.sectionSteps = 89; }, 1},
        {"unknown course", [](mp::RaceSnapshot& s) { s.rules.courseId = "dv-sprint-9"; }, 0},
        {"route length", [](mp::RaceSnapshot& s) { s.rules.routeLength = 3; }, 0},
        {"invalid route", [](mp::RaceSnapshot& s) { s.routes[1] = {1, 0}; }, 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's change does not reach the next.
        mp::RaceSnapshot snapshot = loading;
        c.change(snapshot);
        mp::RaceTracker tracker;
        EXPECT_FALSE(tracker.Begin(snapshot, c.slot)) << c.name;
        EXPECT_FALSE(tracker.Active()) << c.name;
    }
    mp::RaceTracker tracker;
    EXPECT_TRUE(tracker.Begin(loading, 1));
    EXPECT_TRUE(tracker.Active());
    EXPECT_EQ(tracker.Slot(), 1);
    EXPECT_FALSE(tracker.IsOver());
}

TEST(RaceTrackerTest, LoadedIsQueuedOnceAndTheWorldWaitsUntilRacing) {
    Race race("dv-sprint-1");
    mp::RaceTracker tracker;
    ASSERT_TRUE(tracker.Begin(race.state.Snapshot(), 0));
    EXPECT_FALSE(tracker.IsWaiting()) << "not loaded yet";
    tracker.MarkLoaded();
    // The second call must add nothing, which the queue size of 1 below checks.
    tracker.MarkLoaded();
    const std::vector<mp::ClientCommand> commands = tracker.TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, CommandKind::Loaded);
    EXPECT_EQ(commands[0].raceId, race.state.Snapshot().raceId);
    // Waiting means loaded while the race is not yet running: false before MarkLoaded, true here,
    // and false again once a Racing snapshot arrives.
    EXPECT_TRUE(tracker.IsWaiting());
    race.StartRacing();
    Apply(tracker, race.state.Snapshot());
    EXPECT_FALSE(tracker.IsWaiting());
    // Racing and loaded: the start position is reported once.
    EXPECT_EQ(Kinds(tracker.TakeCommands()), std::vector<CommandKind>{CommandKind::Progress});
    // The same snapshot with unchanged progress queues nothing more.
    Apply(tracker, race.state.Snapshot());
    EXPECT_TRUE(tracker.TakeCommands().empty());
}

TEST(RaceTrackerTest, ProgressIsQueuedOncePerChangeAndOnlyAlongTheRoute) {
    TrackedRace r("dv-sprint-1");
    mp::RaceTracker& tracker = r.tracker;
    Report(tracker, 0, 10);
    Report(tracker, 0, 10);
    std::vector<mp::ClientCommand> commands = tracker.TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, CommandKind::Progress);
    EXPECT_EQ(commands[0].checkpoint, 0);
    EXPECT_EQ(commands[0].sectionProgress, 10);
    Report(tracker, 0, 11);
    EXPECT_EQ(tracker.TakeCommands().size(), 1u);
    Report(tracker, 1, 0); // the next section before this one is done
    // A section ends at 90 steps, so 91 is out of range and is dropped instead of being cut to 90.
    tracker.HandleRaceEvent(WorldOf(tracker, 0), mp::ProgressCode | 91);
    EXPECT_TRUE(tracker.TakeCommands().empty());
    EXPECT_EQ(tracker.Checkpoint(), 0);
    EXPECT_EQ(tracker.SectionProgress(), 11);
    // 20 would be a valid step from 11, so the progress staying at 11 shows that the unknown world
    // key is what stops it.
    EXPECT_EQ(tracker.HandleRaceEvent(0x12345678, mp::ProgressCode | 20), 0) << "no section's world";
    EXPECT_EQ(tracker.SectionProgress(), 11);
}

TEST(RaceTrackerTest, TheLastPositionAtNinetySendsProgressThenFinishAndNothingAfter) {
    TrackedRace r("dv-sprint-1");
    mp::RaceTracker& tracker = r.tracker;
    Report(tracker, 0, 90);
    Report(tracker, 1, 0);
    tracker.TakeCommands();
    // The sprint has two positions, 0 and 1, so 90 here completes the route and one report queues
    // two commands, the progress ahead of the finish.
    Report(tracker, 1, 90);
    const std::vector<mp::ClientCommand> commands = tracker.TakeCommands();
    ASSERT_EQ(Kinds(commands), (std::vector<CommandKind>{CommandKind::Progress, CommandKind::Finish}));
    EXPECT_EQ(commands[0].checkpoint, 1);
    EXPECT_EQ(commands[0].sectionProgress, 90);
    EXPECT_TRUE(tracker.FinishSent());
    EXPECT_TRUE(tracker.IsWaiting());
    Report(tracker, 1, 90);
    // 89 differs from the last value, and a step back is otherwise accepted, as from 30 to 10 in
    // the last test. Here the finish already sent keeps it out.
    Report(tracker, 1, 89);
    EXPECT_TRUE(tracker.TakeCommands().empty());
}

TEST(RaceTrackerTest, ASwitchSendsItsTrapOnceAndNeverToAFinishedOpponent) {
    TrackedRace r("dv-marathon-1");
    r.Reach(2);
    mp::RaceTracker& tracker = r.tracker;
    ASSERT_EQ(tracker.Checkpoint(), 2);
    tracker.HandleRaceEvent(WorldOf(tracker, 2), mp::SwitchPulledCode | 3);
    tracker.HandleRaceEvent(WorldOf(tracker, 2), mp::SwitchPulledCode | 3);
    const std::vector<mp::ClientCommand> commands = tracker.TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, CommandKind::TriggerTrap);
    // 24 is 2 * 10 + 3 + 1 for checkpoint 2 and switch 3, in line with the ids 1 to 4 that
    // switches 0 to 3 give at checkpoint 0 in the marker test.
    EXPECT_EQ(commands[0].trapId, 24u);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{0});
    ASSERT_EQ(tracker.TrapMarkers().size(), 1u);
    // The marker stands at checkpoint 0, where the opponent is, and not at the sender's checkpoint
    // 2. The last two zeros mean not sprung and no end time yet.
    EXPECT_EQ(tracker.TrapMarkers()[0], (mp::TrapMarker{24, 0, 0, 0}));
    // The switch of another section's world, or a switch number above 9, does nothing.
    tracker.HandleRaceEvent(WorldOf(tracker, 1), mp::SwitchPulledCode | 4);
    tracker.HandleRaceEvent(WorldOf(tracker, 2), mp::SwitchPulledCode | 10);
    EXPECT_TRUE(tracker.TakeCommands().empty());

    // Switch 4 has not yet been used from this section, so the opponent's finished flag alone
    // explains the empty queue.
    mp::RaceSnapshot finished = tracker.Snapshot();
    finished.players[1].finished = true;
    Apply(tracker, finished);
    tracker.HandleRaceEvent(WorldOf(tracker, 2), mp::SwitchPulledCode | 4);
    EXPECT_TRUE(tracker.TakeCommands().empty());
}

// Addressed to slot 0, the slot TrackedRace begins with, in the current race. Only the event id
// varies, and the tracker tells deliveries apart by it.
mp::TrapEvent Delivery(const mp::RaceTracker& tracker, std::uint32_t eventId) {
    return {tracker.Snapshot().raceId, eventId, 5, 1, 0};
}

TEST(RaceTrackerTest, ADeliveryIsTakenInOnceAndWarns) {
    TrackedRace r("dv-sprint-1");
    mp::RaceTracker& tracker = r.tracker;
    mp::RaceSnapshot snapshot = tracker.Snapshot();
    snapshot.serverTimeMs = 50000;
    mp::TrapEvent other = Delivery(tracker, 4);
    other.targetSlot = 1;
    mp::TrapEvent stale = Delivery(tracker, 5);
    stale.raceId += 1;
    // Of four deliveries one counts: event 3 comes twice, one is for slot 1 and one belongs to
    // another race. The next update repeats event 3, as a server may do until it is acknowledged,
    // and still adds nothing.
    Apply(tracker, snapshot, {{Delivery(tracker, 3), Delivery(tracker, 3), other, stale}, {}});
    Apply(tracker, snapshot, {{Delivery(tracker, 3)}, {}});
    EXPECT_EQ(tracker.IncomingTrapCount(), 1u);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{0});
    // The warning lasts five seconds of server time: 50000 + 5000.
    EXPECT_EQ(tracker.WarningEnd(), 55000u);
}

TEST(RaceTrackerTest, ATrapPollOffersOneTrapUntilItIsPlacedOrDeclined) {
    TrackedRace r("dv-marathon-1");
    mp::RaceTracker& tracker = r.tracker;
    Apply(tracker, tracker.Snapshot(), {{Delivery(tracker, 1), Delivery(tracker, 2)}, {}});
    const std::uint32_t world = WorldOf(tracker, 0);
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), mp::TrapWaitsReply);
    // The first trap is still on offer, so a second poll gets 0 although another trap is waiting.
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), 0);
    // Placing moves the offered trap from the incoming queue to key 7, leaving one placed and one
    // waiting, and frees the poll to offer the next.
    tracker.HandleRaceEvent(world, mp::TrapPlacedCode | 7);
    EXPECT_EQ(tracker.PlacedTrapCount(), 1u);
    EXPECT_EQ(tracker.IncomingTrapCount(), 1u);
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), mp::TrapWaitsReply);
    tracker.HandleRaceEvent(world, mp::TrapDeclinedCode);
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), 0);
    Report(tracker, 0, 30); // any change of progress lifts the decline
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), mp::TrapWaitsReply);
    tracker.HandleRaceEvent(world, mp::TrapDeclinedCode);
    EXPECT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), 0);
    // The next checkpoint gives the placed trap back and offers again.
    Report(tracker, 0, 90);
    Report(tracker, 1, 0);
    // One trap was waiting and one was placed at key 7; the new checkpoint puts both in the queue.
    EXPECT_EQ(tracker.IncomingTrapCount(), 2u);
    EXPECT_EQ(tracker.PlacedTrapCount(), 0u);
    EXPECT_EQ(tracker.HandleRaceEvent(WorldOf(tracker, 1), mp::TrapPollCode), mp::TrapWaitsReply);
}

TEST(RaceTrackerTest, AResetGivesPlacedTrapsBackInEventOrderAndSprungOnesAreAcknowledged) {
    TrackedRace r("dv-sprint-1");
    mp::RaceTracker& tracker = r.tracker;
    Apply(tracker, tracker.Snapshot(), {{Delivery(tracker, 9), Delivery(tracker, 4), Delivery(tracker, 6)}, {}});
    const std::uint32_t world = WorldOf(tracker, 0);
    // Placed in arrival order under keys that sort against the event ids: 9 at 2, 4 at 1, 6 at 0.
    for (std::uint32_t slot : {2u, 1u, 0u}) {
        ASSERT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), mp::TrapWaitsReply);
        tracker.HandleRaceEvent(world, mp::TrapPlacedCode | slot);
    }
    // The sprung code carries the key of the place and not the event id; the tracker looks up what
    // was placed there.
    tracker.HandleRaceEvent(world, mp::TrapSprungCode | 1); // event 4
    // Key 1 is empty by now, so the repeat must not send a second acknowledgement.
    tracker.HandleRaceEvent(world, mp::TrapSprungCode | 1);
    std::vector<mp::ClientCommand> commands = tracker.TakeCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].kind, CommandKind::AcknowledgeTrap);
    EXPECT_EQ(commands[0].eventId, 4u);

    Report(tracker, 0, 40);
    tracker.TakeCommands();
    tracker.ResetProgress();
    EXPECT_EQ(tracker.SectionProgress(), 0);
    EXPECT_EQ(tracker.PlacedTrapCount(), 0u);
    // Event 4 was sprung and is gone, so events 9 and 6 are the two that return.
    EXPECT_EQ(tracker.IncomingTrapCount(), 2u);
    Apply(tracker, tracker.Snapshot()); // the progress is reported again
    // The queue's front is the lowest event id: placed at slot 5 and sprung there, it is event 6.
    ASSERT_EQ(tracker.HandleRaceEvent(world, mp::TrapPollCode), mp::TrapWaitsReply);
    // Event 9 was placed before 6, so giving traps back in the order of placing would put 9 here.
    tracker.HandleRaceEvent(world, mp::TrapPlacedCode | 5);
    tracker.HandleRaceEvent(world, mp::TrapSprungCode | 5);
    commands = tracker.TakeCommands();
    ASSERT_EQ(Kinds(commands).back(), CommandKind::AcknowledgeTrap);
    EXPECT_EQ(commands.back().eventId, 6u);
    EXPECT_EQ(commands.front().kind, CommandKind::Progress);
    EXPECT_EQ(commands.front().sectionProgress, 0);
}

TEST(RaceTrackerTest, AnotherRaceOrALostConnectionEndsTheRaceAndClearsTheQueues) {
    for (const bool lostConnection : {false, true}) {
        TrackedRace r("dv-sprint-1");
        mp::RaceTracker& tracker = r.tracker;
        // This and the next two lines put something in each queue: a waiting trap, a trap command
        // with its marker and announcement, and a progress command. The empty checks below would
        // prove nothing otherwise.
        Apply(tracker, tracker.Snapshot(), {{Delivery(tracker, 1)}, {}});
        tracker.HandleRaceEvent(WorldOf(tracker, 0), mp::SwitchPulledCode | 1);
        Report(tracker, 0, 5);
        mp::RaceSnapshot next = tracker.Snapshot();
        if (!lostConnection)
            next.raceId += 1;
        // With a lost connection the race id stays the same, so the connected flag alone ends the
        // race.
        Apply(tracker, next, {}, !lostConnection);
        EXPECT_TRUE(tracker.IsOver());
        EXPECT_TRUE(tracker.TakeCommands().empty());
        EXPECT_TRUE(tracker.TakeAnnouncements().empty());
        EXPECT_TRUE(tracker.TrapMarkers().empty());
        EXPECT_EQ(tracker.IncomingTrapCount(), 0u);
        EXPECT_EQ(tracker.HandleRaceEvent(WorldOf(tracker, 0), mp::TrapPollCode), 0);
        Report(tracker, 0, 6);
        EXPECT_TRUE(tracker.TakeCommands().empty());
    }
}

TEST(RaceTrackerTest, AFinishAnnouncesTheWinOrTheLossOnce) {
    for (const std::uint32_t winner : {0u, 1u}) {
        TrackedRace r("dv-sprint-1");
        // The state wants both sections completed before it takes the finish, which the ASSERT
        // below confirms.
        r.race.Progress(winner, 0, 90);
        r.race.Progress(winner, 1, 90);
        mp::ClientCommand finish;
        finish.kind = CommandKind::Finish;
        ASSERT_TRUE(r.race.Command(winner, finish));
        Report(r.tracker, 0, 3);
        Apply(r.tracker, r.race.state.Snapshot());
        EXPECT_TRUE(r.tracker.IsOver());
        EXPECT_TRUE(r.tracker.TakeCommands().empty()) << "the queue goes with the race";
        // The tracker is slot 0, so winner 0 gives 6 for its win and winner 1 gives 5 for its
        // loss.
        EXPECT_EQ(r.tracker.TakeAnnouncements(), std::vector<std::int32_t>{winner == 0 ? 6 : 5});
        Apply(r.tracker, r.race.state.Snapshot());
        EXPECT_TRUE(r.tracker.TakeAnnouncements().empty());
    }
}

TEST(RaceTrackerTest, AcknowledgedTrapsSpringTheirMarkersForFifteenSeconds) {
    TrackedRace r("dv-marathon-1");
    mp::RaceTracker& tracker = r.tracker;
    const std::uint32_t raceId = tracker.Snapshot().raceId;
    const std::uint32_t world = WorldOf(tracker, 0);
    for (std::uint32_t n : {0u, 1u, 2u, 3u})
        tracker.HandleRaceEvent(world, mp::SwitchPulledCode | n); // trap ids 1 to 4
    // At most three markers are kept: the fourth trap pushes out trap 1, so 2, 3 and 4 remain.
    ASSERT_EQ(tracker.TrapMarkers().size(), 3u);
    EXPECT_EQ(tracker.TrapMarkers()[0].trapId, 2u) << "the oldest goes";

    mp::RaceSnapshot snapshot = tracker.Snapshot();
    snapshot.serverTimeMs = 10000;
    snapshot.players[1].checkpoint = 1;
    // Trap 3 sprung at checkpoint 1, trap 4 at checkpoint 2; trap 2 stays sent at checkpoint 0 (behind the
    // opponent: dropped); an acknowledgement of another race or of an untriggered trap counts for nothing.
    Apply(tracker, snapshot,
          {{}, {{raceId, 11, 3, 1, 0}, {raceId, 12, 4, 2, 0}, {raceId + 1, 13, 2, 1, 0}, {raceId, 14, 9, 1, 0}}});
    ASSERT_EQ(tracker.TrapMarkers().size(), 2u);
    // The acknowledgement moves the marker from checkpoint 0 to 1, sets it sprung and gives it an
    // end time of 10000 + 15000 = 25000.
    EXPECT_EQ(tracker.TrapMarkers()[0], (mp::TrapMarker{3, 1, 1, 25000}));
    EXPECT_EQ(tracker.TrapMarkers()[1], (mp::TrapMarker{4, 2, 1, 25000}));

    // The end is exclusive: at 24999 both markers still stand, at 25000 they are gone. These
    // updates carry no events, so the markers live on in the tracker itself.
    snapshot.serverTimeMs = 24999;
    Apply(tracker, snapshot);
    EXPECT_EQ(tracker.TrapMarkers().size(), 2u);
    snapshot.serverTimeMs = 25000;
    Apply(tracker, snapshot);
    EXPECT_TRUE(tracker.TrapMarkers().empty());
}

TEST(RaceTrackerTest, ProgressAgainstTheOpponentIsAnnouncedAtFortyAndNinety) {
    TrackedRace r("dv-marathon-1");
    mp::RaceTracker& tracker = r.tracker;
    mp::RaceSnapshot snapshot = tracker.Snapshot();
    snapshot.players[1].sectionProgress = 50;
    Apply(tracker, snapshot);
    // 40 is less than the opponent's 50, so the comparison gives 3; at 90 the player leads and
    // gets 2.
    Report(tracker, 0, 40);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{3}) << "behind";
    Report(tracker, 0, 39);
    Report(tracker, 0, 40);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{}) << "once per section";
    Report(tracker, 0, 80);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{1});
    Report(tracker, 0, 90);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{2}) << "ahead";
    // Back 20 from the best: announcement 4.
    Report(tracker, 1, 0);
    Report(tracker, 1, 30);
    // The best in this section is 30, and 30 - 10 = 20 is just enough for the announcement.
    // Reaching 30 queues nothing, being below 40.
    Report(tracker, 1, 10);
    EXPECT_EQ(tracker.TakeAnnouncements(), std::vector<std::int32_t>{4});
}

} // namespace
