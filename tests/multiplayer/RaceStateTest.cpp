/*
 * Drives RaceState with joins, leaves, clock updates and client commands, and checks the snapshot
 * it leaves. Most of the rules are held in a table of scenarios, whose rows run in order on one
 * state, so a row builds on those before it. A refused command is also compared, through
 * RaceStateProbe, with a copy that only had its clock moved. The tests after the table cover what
 * a row cannot express: drawn routes, finish times, names, trap limits, event delivery and states
 * that commands do not reach. Times are passed in and route seeds are fixed, so a run is
 * repeatable.
 */
#include "multiplayer/RaceState.h"

#include "RaceStateProbe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using mp::CommandKind;
using mp::RaceEndReason;
using mp::RacePhase;
using Probe = mp::RaceStateProbe;

// Stands for the empty result of AddPlayer in the table; it must differ from the real slots 0 and
// 1.
constexpr std::uint32_t NoSlot = 255;

// Selects the RaceState call that a row makes: AddPlayer, RemovePlayer, Update or ApplyCommand.
enum class Act { Add, Remove, Update, Command };

// The input of one row. Add and Remove take no time, so now counts only for Update and Command,
// and the command is read for Command alone.
struct Action {
    Act act;
    std::uint32_t slot = 0; // for Add: the slot expected, NoSlot when refused
    std::uint64_t now = 0;
    mp::ClientCommand command{};
    std::string name{};
};

Action Add(const char* name, std::uint32_t expectedSlot) {
    return {Act::Add, expectedSlot, 0, {}, name};
}
Action Remove(std::uint32_t slot) {
    return {Act::Remove, slot};
}
Action At(std::uint64_t now) {
    return {Act::Update, 0, now};
}
// Base of the command helpers below. The race id is the one the client claims, not the state's, so
// a row can send a stale one.
Action Command(std::uint32_t slot, CommandKind kind, std::uint32_t raceId, std::uint64_t now) {
    Action action{Act::Command, slot, now};
    action.command.kind = kind;
    action.command.raceId = raceId;
    return action;
}
// The course name is passed on as it is, which lets rows choose a course that does not exist.
Action Select(std::uint32_t slot, std::uint32_t raceId, const char* course, std::uint64_t now) {
    Action action = Command(slot, CommandKind::SelectCourse, raceId, now);
    action.command.courseId = course;
    return action;
}
Action Loaded(std::uint32_t slot, std::uint32_t raceId, std::uint64_t now) {
    return Command(slot, CommandKind::Loaded, raceId, now);
}
// The checkpoint is a position in the player's route, counted from 0, and progress runs from 0 to
// 90 within that section.
Action Progress(std::uint32_t slot, std::uint32_t raceId, std::uint16_t checkpoint, std::uint16_t progress,
                std::uint64_t now) {
    Action action = Command(slot, CommandKind::Progress, raceId, now);
    action.command.checkpoint = checkpoint;
    action.command.sectionProgress = progress;
    return action;
}
// The trap id is chosen by the sender. An id of 0, or one the same slot has already used, is
// refused, but both slots may use the same id.
Action Trap(std::uint32_t slot, std::uint32_t raceId, std::uint32_t trapId, std::uint64_t now) {
    Action action = Command(slot, CommandKind::TriggerTrap, raceId, now);
    action.command.trapId = trapId;
    return action;
}
// Takes the event id that the state gave to the trap, not the trap id, and the slot is the trap's
// target. When slot 0 triggers trap 7 as event 1, slot 1 acknowledges event 1, and slot 0 is
// refused.
Action Ack(std::uint32_t slot, std::uint32_t raceId, std::uint32_t eventId, std::uint64_t now) {
    Action action = Command(slot, CommandKind::AcknowledgeTrap, raceId, now);
    action.command.eventId = eventId;
    return action;
}
Action Finish(std::uint32_t slot, std::uint32_t raceId, std::uint64_t now) {
    return Command(slot, CommandKind::Finish, raceId, now);
}
Action Forfeit(std::uint32_t slot, std::uint32_t raceId, std::uint64_t now) {
    return Command(slot, CommandKind::Forfeit, raceId, now);
}

// Gathers the wins and losses of both slots so that one comparison checks all four.
struct Tally {
    std::uint32_t wins0 = 0, losses0 = 0, wins1 = 0, losses1 = 0;
    bool operator==(const Tally&) const = default;
};

// What the snapshot must show after the row's action. The winner is the slot plus one, with 0 for
// none. The runner compares every field on every row, so a default is a check too: a cancelled
// countdown, for instance, must have its end back at 0.
struct Expect {
    RacePhase phase;
    std::uint32_t raceId;
    const char* error = "";
    RaceEndReason reason = RaceEndReason::None;
    std::uint8_t winner = 0;
    Tally tally = {};
    std::uint64_t countdownEnd = 0;
};

struct Row {
    Action action;
    Expect expect;
};

// A fresh state and the rows that run on it. With a countdown of 0 a networked race goes to
// loading as soon as both players have chosen the same course.
struct Scenario {
    const char* name;
    mp::RaceMode mode;
    std::uint32_t countdownMs;
    std::vector<Row> rows;
};

constexpr auto Lobby = RacePhase::Lobby;
constexpr auto Loading = RacePhase::Loading;
constexpr auto Countdown = RacePhase::Countdown;
constexpr auto Racing = RacePhase::Racing;
constexpr auto Finished = RacePhase::Finished;
constexpr auto Aborted = RacePhase::Aborted;
constexpr auto Networked = mp::RaceMode::Networked;
constexpr auto Solo = mp::RaceMode::Solo;

// The messages are compared in full. A slot with no player and an old race id give the same one.
// This check comes before the phase check, and the phase check before the course: "nowhere" is
// refused for the phase while loading, but as an unknown course after an abort.
constexpr const char* Stale = "Unknown player or stale round";
constexpr const char* LobbyOnly = "Course selection is only accepted in the lobby";
constexpr const char* WrongPhase = "Command is not allowed in this race phase";
constexpr const char* BadProgress = "Invalid course progress";
constexpr const char* TrapLimit = "Duplicate switch or trap limit reached";
constexpr const char* NeedsFinalCheckpoint = "Finish requires the final course checkpoint";

// Two players in the lobby (race id 2), both choosing the course; with no countdown the race is loading
// (race id 3) at time 0.
std::vector<Row> TwoPlayersLoading(const char* course) {
    return {
        {Add("Ann", 0), {Lobby, 1}},
        {Add("Bob", 1), {Lobby, 2}},
        {Select(0, 2, course, 0), {Lobby, 2}},
        {Select(1, 2, course, 0), {Loading, 3}},
    };
}

// Takes the first rows by value, so that they can be extended and returned while the shared
// opening stays reusable.
std::vector<Row> Join(std::vector<Row> first, const std::vector<Row>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The first scenario follows the countdown. Both players agree at 1100, so it ends at 1100 + 3000
// = 4100. Another choice at 1200 cancels it, and agreeing again at 1300 moves the end to 4300.
// Repeating the same choice at 1400 does not restart it. At 4299 it still counts and at 4300
// loading starts under a new race id. The loading time-out runs from there: 4300 + 120000 =
// 124300.
const std::vector<Scenario>& Scenarios() {
    // Progress may go back inside a section, from 60 to 20, but not to an earlier section. The
    // next section opens only after 90, and a finish needs 90 in the last one. The tally lasts
    // over the next round, while a player who leaves takes their own wins and losses with them. If
    // one player leaves in the middle of a race, it is aborted and the one who stays gets no win.
    static const std::vector<Scenario> scenarios = {
        {"countdown, its cancel and its end",
         Networked,
         3000,
         {
             {Add("Ann", 0), {Lobby, 1}},
             {Add("Bob", 1), {Lobby, 2}},
             {Select(0, 2, "dv-sprint-1", 1000), {Lobby, 2}},
             {Select(1, 2, "dv-sprint-1", 1100), {Countdown, 2, "", RaceEndReason::None, 0, {}, 4100}},
             {Select(1, 2, "dv-sprint-2", 1200), {Lobby, 2}},
             {Select(1, 2, "dv-sprint-1", 1300), {Countdown, 2, "", RaceEndReason::None, 0, {}, 4300}},
             {Select(0, 2, "dv-sprint-1", 1400), {Countdown, 2, "", RaceEndReason::None, 0, {}, 4300}},
             {At(4299), {Countdown, 2, "", RaceEndReason::None, 0, {}, 4300}},
             {At(4300), {Loading, 3}},
             {Select(0, 2, "dv-sprint-1", 4301), {Loading, 3, Stale}},
             {Select(0, 3, "nowhere", 4302), {Loading, 3, LobbyOnly}},
             {Loaded(0, 3, 5000), {Loading, 3}},
             {At(124299), {Loading, 3}},
             {At(124300), {Aborted, 3, "", RaceEndReason::LoadingTimedOut}},
             {Select(0, 3, "nowhere", 124400),
              {Aborted, 3, "Unknown course", RaceEndReason::LoadingTimedOut}},
             {Progress(0, 3, 0, 1, 124500), {Aborted, 3, WrongPhase, RaceEndReason::LoadingTimedOut}},
             {Select(0, 3, "dv-sprint-2", 124600), {Aborted, 3, "", RaceEndReason::LoadingTimedOut}},
             {Select(1, 3, "dv-sprint-2", 124600),
              {Countdown, 3, "", RaceEndReason::LoadingTimedOut, 0, {}, 127600}},
             {Remove(1), {Lobby, 3, "", RaceEndReason::LoadingTimedOut}},
             {Select(2, 3, "dv-sprint-2", 124700), {Lobby, 3, Stale, RaceEndReason::LoadingTimedOut}},
         }},
        {"progress, refusals while loading and racing, forfeit", Networked, 0,
         Join(TwoPlayersLoading("dv-marathon-1"),
              {
                  {Loaded(0, 3, 300), {Loading, 3}},
                  {Loaded(1, 2, 400), {Loading, 3, Stale}},
                  {Loaded(1, 3, 500), {Racing, 3}},
                  {Select(0, 3, "dv-marathon-1", 600), {Racing, 3, LobbyOnly}},
                  {Loaded(0, 3, 700), {Racing, 3, "Command is not allowed while racing"}},
                  {Progress(0, 3, 1, 0, 800), {Racing, 3, BadProgress}},
                  {Progress(0, 3, 0, 89, 810), {Racing, 3}},
                  {Progress(0, 3, 1, 0, 820), {Racing, 3, BadProgress}},
                  {Progress(0, 3, 0, 91, 830), {Racing, 3, BadProgress}},
                  {Progress(0, 3, 0, 90, 840), {Racing, 3}},
                  {Progress(0, 3, 2, 0, 850), {Racing, 3, BadProgress}},
                  {Progress(0, 3, 1, 0, 860), {Racing, 3}},
                  {Progress(0, 3, 1, 60, 870), {Racing, 3}},
                  {Progress(0, 3, 1, 20, 880), {Racing, 3}},
                  {Progress(0, 3, 0, 20, 885), {Racing, 3, BadProgress}},
                  {Finish(0, 3, 890), {Racing, 3, NeedsFinalCheckpoint}},
                  {Forfeit(1, 3, 1000), {Finished, 3, "", RaceEndReason::Forfeited, 1, {1, 0, 0, 1}}},
                  {Progress(1, 3, 0, 1, 1100),
                   {Finished, 3, WrongPhase, RaceEndReason::Forfeited, 1, {1, 0, 0, 1}}},
                  {Forfeit(0, 3, 1200), {Finished, 3, WrongPhase, RaceEndReason::Forfeited, 1, {1, 0, 0, 1}}},
                  {At(500 + 1800000), {Finished, 3, "", RaceEndReason::Forfeited, 1, {1, 0, 0, 1}}},
              })},
        {"finish, tally over the next round, a player leaving", Networked, 0,
         Join(
             TwoPlayersLoading("dv-sprint-1"),
             {
                 {Loaded(0, 3, 200), {Loading, 3}},
                 {Loaded(1, 3, 300), {Racing, 3}},
                 {Progress(0, 3, 0, 90, 400), {Racing, 3}},
                 {Finish(0, 3, 500), {Racing, 3, NeedsFinalCheckpoint}},
                 {Progress(0, 3, 1, 89, 600), {Racing, 3}},
                 {Finish(0, 3, 650), {Racing, 3, NeedsFinalCheckpoint}},
                 {Progress(0, 3, 1, 90, 700), {Racing, 3}},
                 {Progress(0, 3, 2, 0, 800), {Racing, 3, BadProgress}},
                 {Finish(0, 3, 10300), {Finished, 3, "", RaceEndReason::Finished, 1, {1, 0, 0, 1}}},
                 {Finish(0, 3, 10400), {Finished, 3, WrongPhase, RaceEndReason::Finished, 1, {1, 0, 0, 1}}},
                 {Select(0, 3, "dv-sprint-2", 11000),
                  {Finished, 3, "", RaceEndReason::Finished, 1, {1, 0, 0, 1}}},
                 {Select(1, 3, "dv-sprint-2", 11000), {Loading, 4, "", RaceEndReason::None, 0, {1, 0, 0, 1}}},
                 {Loaded(0, 4, 11100), {Loading, 4, "", RaceEndReason::None, 0, {1, 0, 0, 1}}},
                 {Loaded(1, 4, 11200), {Racing, 4, "", RaceEndReason::None, 0, {1, 0, 0, 1}}},
                 {Remove(0), {Aborted, 4, "", RaceEndReason::PlayerLeft, 0, {0, 0, 0, 1}}},
                 {Progress(1, 4, 0, 10, 11300),
                  {Aborted, 4, WrongPhase, RaceEndReason::PlayerLeft, 0, {0, 0, 0, 1}}},
                 {Trap(1, 4, 5, 11400), {Aborted, 4, WrongPhase, RaceEndReason::PlayerLeft, 0, {0, 0, 0, 1}}},
                 {Progress(0, 4, 0, 10, 11500),
                  {Aborted, 4, Stale, RaceEndReason::PlayerLeft, 0, {0, 0, 0, 1}}},
                 {Add("Cy", 0), {Lobby, 5, "", RaceEndReason::None, 0, {0, 0, 0, 1}}},
                 {Remove(0), {Lobby, 5, "", RaceEndReason::None, 0, {0, 0, 0, 1}}},
                 {Remove(1), {Lobby, 6}},
             })},
        {"forfeit while loading", Networked, 0,
         Join(TwoPlayersLoading("dv-sprint-4"),
              {
                  {Forfeit(0, 3, 100), {Finished, 3, "", RaceEndReason::Forfeited, 2, {0, 1, 1, 0}}},
              })},
        {"race time limit", Networked, 0,
         Join(TwoPlayersLoading("dv-sprint-2"),
              {
                  {Loaded(0, 3, 1000), {Loading, 3}},
                  {Loaded(1, 3, 1000), {Racing, 3}},
                  {At(1800999), {Racing, 3}},
                  {At(1801000), {Aborted, 3, "", RaceEndReason::TimeLimit}},
              })},
        {"traps and acknowledgements", Networked, 0,
         Join(TwoPlayersLoading("dv-sprint-3"),
              {
                  {Loaded(0, 3, 0), {Loading, 3}},
                  {Loaded(1, 3, 0), {Racing, 3}},
                  {Trap(0, 3, 7, 10), {Racing, 3}},
                  {Trap(0, 3, 7, 20), {Racing, 3, TrapLimit}},
                  {Trap(0, 3, 0, 30), {Racing, 3, TrapLimit}},
                  {Trap(1, 3, 7, 40), {Racing, 3}},
                  {Ack(0, 3, 1, 50), {Racing, 3, "Unknown trap acknowledgement"}},
                  {Ack(1, 3, 1, 60), {Racing, 3}},
                  {Ack(1, 3, 1, 70), {Racing, 3, "Unknown trap acknowledgement"}},
                  {Ack(0, 3, 2, 80), {Racing, 3}},
              })},
        {"solo race",
         Solo,
         3000,
         {
             {Add("Ann", 0), {Lobby, 1}},
             {Add("Bob", NoSlot), {Lobby, 1}},
             {Select(0, 1, "dv-sprint-3", 100), {Loading, 2}},
             {Loaded(0, 2, 200), {Racing, 2}},
             {Trap(0, 2, 5, 300), {Racing, 2, "Opponent is unavailable"}},
             {Select(1, 2, "dv-sprint-3", 300), {Racing, 2, Stale}},
             {At(200 + 3 * 1800000), {Racing, 2}},
             {Forfeit(0, 2, 200 + 3 * 1800000), {Finished, 2, "", RaceEndReason::Forfeited, 2}},
         }},
    };
    // The last scenario is the solo race, which differs from the networked one: choosing a course
    // skips the countdown of 3000, the race is still running after three times the time limit, and
    // a forfeit names winner 2 although that slot is empty and the tally stays at 0.
    return scenarios;
}

// Seeds 12345 then 5489, again and again: the marathon routes 4,2,3,1,0 and 4,0,3,1,2.
mp::RouteSeedSource FixedSeeds() {
    // The counter lives in the lambda, so each call of FixedSeeds starts again at 12345. In the
    // first race slot 0 draws with 12345 and slot 1 with 5489.
    return [n = 0]() mutable { return n++ % 2 == 0 ? 12345u : 5489u; };
}

// Names no course in the rules, so the players have to choose one in the lobby, and the routes are
// drawn from the fixed seeds.
mp::RaceState NewState(mp::RaceMode mode, std::uint32_t countdownMs = 3000) {
    mp::RaceRules rules;
    rules.countdownMs = countdownMs;
    return mp::RaceState(mode, rules, FixedSeeds());
}

// A refused command leaves the state as the update alone does.
void ExpectOnlyUpdated(mp::RaceState& refused, mp::RaceState& updated) {
    // The snapshot holds the server time, which moves on even when the command is refused. A
    // comparison with the state before the command would therefore fail, and the copy must have
    // been updated to the same time.
    EXPECT_EQ(refused.Snapshot(), updated.Snapshot());
    // These records are not part of the snapshot. They catch a refusal that comes too late, for
    // example after the trap id was noted or an event number used up.
    EXPECT_EQ(Probe::Pending(refused), Probe::Pending(updated));
    EXPECT_EQ(Probe::UsedTrapIds(refused), Probe::UsedTrapIds(updated));
    EXPECT_EQ(Probe::NextEventId(refused), Probe::NextEventId(updated));
    EXPECT_EQ(Probe::LoadingStart(refused), Probe::LoadingStart(updated));
    EXPECT_EQ(Probe::Outgoing(refused).deliveries, Probe::Outgoing(updated).deliveries);
    EXPECT_EQ(Probe::Outgoing(refused).acknowledgements, Probe::Outgoing(updated).acknowledgements);
}

// Runs each scenario on its own state and checks the snapshot after every row. A wrong row can
// make later ones fail as well, so the first failure reported is the one to read.
TEST(RaceState, Scenarios) {
    for (const Scenario& scenario : Scenarios()) {
        mp::RaceState state = NewState(scenario.mode, scenario.countdownMs);
        for (std::size_t i = 0; i < scenario.rows.size(); ++i) {
            // Rows are counted from 1 within the whole scenario, so the four rows of
            // TwoPlayersLoading are rows 1 to 4 where it is joined in front.
            SCOPED_TRACE(std::string(scenario.name) + ", row " + std::to_string(i + 1));
            const Action& action = scenario.rows[i].action;
            const Expect& expect = scenario.rows[i].expect;
            switch (action.act) {
            case Act::Add:
                // For Add the slot is the expected result, and an empty result is turned into
                // NoSlot to be comparable.
                EXPECT_EQ(state.AddPlayer(action.name).value_or(NoSlot), action.slot);
                break;
            case Act::Remove:
                state.RemovePlayer(action.slot);
                break;
            case Act::Update:
                state.Update(action.now);
                break;
            case Act::Command: {
                // The copy has to be taken before the command is applied, since it shows what the
                // update alone would do at this time.
                mp::RaceState updated = state;
                updated.Update(action.now);
                // Starts with a text that no row expects, so an applied command passes only if it
                // empties the error.
                std::string error = "left over";
                const bool applied = state.ApplyCommand(action.slot, action.command, action.now, error);
                EXPECT_EQ(error, expect.error);
                // Result and message must agree: applied exactly when the row expects no error.
                EXPECT_EQ(applied, *expect.error == '\0');
                if (!applied)
                    ExpectOnlyUpdated(state, updated);
                break;
            }
            }
            const mp::RaceSnapshot& s = state.Snapshot();
            EXPECT_EQ(s.phase, expect.phase);
            EXPECT_EQ(s.raceId, expect.raceId);
            EXPECT_EQ(s.endReason, expect.reason);
            EXPECT_EQ(s.winner, expect.winner);
            // The extra parentheses keep the commas inside the braces from being read as separate
            // macro arguments.
            EXPECT_EQ((Tally{s.players[0].wins, s.players[0].losses, s.players[1].wins, s.players[1].losses}),
                      expect.tally);
            EXPECT_EQ(s.countdownEndMs, expect.countdownEnd);
        }
    }
}

// Both players choose the same marathon, yet each slot gets its own order of the five sections,
// because a seed is drawn for each.
TEST(RaceState, EachSlotDrawsItsOwnRoute) {
    mp::RaceState state = NewState(Networked, 0);
    state.AddPlayer("Ann");
    state.AddPlayer("Bob");
    std::string error;
    // Race id 2 is the one in force after two joins. The first choice leaves the state in the
    // lobby and the second starts the loading.
    for (std::uint32_t slot : {0u, 1u})
        ASSERT_TRUE(state.ApplyCommand(slot, {CommandKind::SelectCourse, 2, "dv-marathon-1"}, 50, error))
            << error;
    const mp::RaceSnapshot& s = state.Snapshot();
    EXPECT_EQ(s.phase, Loading);
    EXPECT_EQ(s.rules.courseId, "dv-marathon-1");
    EXPECT_EQ(s.rules.routeLength, 5u);
    EXPECT_EQ(s.routes[0], (std::vector<std::uint8_t>{4, 2, 3, 1, 0}));
    EXPECT_EQ(s.routes[1], (std::vector<std::uint8_t>{4, 0, 3, 1, 2}));
    EXPECT_EQ(s.players[0].selectedCourse, "dv-marathon-1");
    // With no countdown, loading starts at the time of the second choice.
    EXPECT_EQ(Probe::LoadingStart(state), 50u);
}

// The race starts when the second player has loaded, at 250, and not at the first report at 100.
// Slot 1 finishes at 61250, so its time is 61250 - 250 = 61000.
TEST(RaceState, FinishTimeAndClearedChoices) {
    mp::RaceState state = NewState(Networked, 0);
    state.AddPlayer("Ann");
    state.AddPlayer("Bob");
    std::string error;
    for (std::uint32_t slot : {0u, 1u})
        state.ApplyCommand(slot, {CommandKind::SelectCourse, 2, "dv-sprint-1"}, 0, error);
    state.ApplyCommand(0, {CommandKind::Loaded, 3}, 100, error);
    state.ApplyCommand(1, {CommandKind::Loaded, 3}, 250, error);
    state.ApplyCommand(1, {CommandKind::Progress, 3, "", 0, 90}, 300, error);
    state.ApplyCommand(1, {CommandKind::Progress, 3, "", 1, 90}, 400, error);
    // The results of the earlier commands are not checked one by one: the finish is accepted only
    // if they were applied.
    ASSERT_TRUE(state.ApplyCommand(1, {CommandKind::Finish, 3}, 61250, error)) << error;
    const mp::RaceSnapshot& s = state.Snapshot();
    EXPECT_EQ(s.raceStartMs, 250u);
    EXPECT_TRUE(s.players[1].finished);
    EXPECT_EQ(s.players[1].finishTimeMs, 61000u);
    EXPECT_EQ(s.winner, 2u);
    // The choices are emptied at the end of the race, so the next round needs both players to
    // choose again.
    EXPECT_EQ(s.players[0].selectedCourse, "");
    EXPECT_EQ(s.players[1].selectedCourse, "");
    EXPECT_EQ(s.serverTimeMs, 61250u);
}

// A name has 1 to 32 bytes and no control character such as a tab, while the UTF-8 bytes of
// accented letters are accepted. "Cy" is refused for another reason: both slots are taken.
TEST(RaceState, AddPlayerRefusals) {
    mp::RaceState state = NewState(Networked);
    EXPECT_FALSE(state.AddPlayer(std::string(33, 'a')));
    EXPECT_FALSE(state.AddPlayer("Ann\tB"));
    EXPECT_FALSE(state.AddPlayer(""));
    EXPECT_EQ(state.AddPlayer(std::string(32, 'a')), 0);
    EXPECT_EQ(state.AddPlayer("B\xC3\xA9r\xC3\xA9nice"), 1);
    EXPECT_FALSE(state.AddPlayer("Cy"));
    EXPECT_EQ(state.Snapshot().players[1].name, "B\xC3\xA9r\xC3\xA9nice");

    // A free slot is not taken while a race loads or runs.
    state.RemovePlayer(1);
    for (RacePhase phase : {Loading, Racing, Countdown}) {
        // Only the phase is changed, so the free slot 1 is still there and the phase alone decides
        // the refusal.
        Probe::Snapshot(state).phase = phase;
        EXPECT_FALSE(state.AddPlayer("Cy")) << static_cast<int>(phase);
    }
    // After a race has ended, the free slot can be taken at once. The new player is removed again
    // so that the next phase also finds it free.
    for (RacePhase phase : {Finished, Aborted}) {
        Probe::Snapshot(state).phase = phase;
        EXPECT_EQ(state.AddPlayer("Cy"), 1) << static_cast<int>(phase);
        state.RemovePlayer(1);
    }
}

// Tries a free slot, the first index past the two slots and the largest value. The whole snapshot
// is compared, so the race id must not rise either.
TEST(RaceState, RemovingAFreeOrUnknownSlotChangesNothing) {
    mp::RaceState state = NewState(Networked);
    state.AddPlayer("Ann");
    const mp::RaceSnapshot before = state.Snapshot();
    state.RemovePlayer(1);
    state.RemovePlayer(2);
    state.RemovePlayer(0xFFFFFFFF);
    EXPECT_EQ(state.Snapshot(), before);
}

// A race on the sprint with both players racing, at race id 3.
mp::RaceState Racing2() {
    // The two joins make the race id 2 and the start of loading makes it 3, which is the id that
    // the trap tests send.
    mp::RaceState state = NewState(Networked, 0);
    state.AddPlayer("Ann");
    state.AddPlayer("Bob");
    std::string error;
    for (std::uint32_t slot : {0u, 1u})
        state.ApplyCommand(slot, {CommandKind::SelectCourse, 2, "dv-sprint-1"}, 0, error);
    for (std::uint32_t slot : {0u, 1u})
        state.ApplyCommand(slot, {CommandKind::Loaded, 3}, 0, error);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns the state.
    EXPECT_EQ(state.Snapshot().phase, Racing);
    return state;
}

// Sends the trap for race id 3 at time 10 whatever was sent before, so some calls carry an earlier
// time than the command they follow; the tests expect them to be accepted all the same.
bool TriggerTrap(mp::RaceState& state, std::uint32_t slot, std::uint32_t trapId, std::string& error) {
    mp::ClientCommand command{CommandKind::TriggerTrap, 3};
    command.trapId = trapId;
    return state.ApplyCommand(slot, command, 10, error);
}

TEST(RaceState, TrapLimits) {
    std::string error;
    {
        // 256 trap ids per slot.
        mp::RaceState state = Racing2();
        // A new race numbers its events from 1, so trap t becomes event t and the loop below can
        // acknowledge them by the same numbers.
        for (std::uint32_t t = 1; t <= 256; ++t)
            ASSERT_TRUE(TriggerTrap(state, 0, t, error)) << t << ": " << error;
        // Acknowledging them frees the pending deliveries, not the slot's trap ids.
        for (std::uint32_t e = 1; e <= 256; ++e) {
            mp::ClientCommand ack{CommandKind::AcknowledgeTrap, 3};
            ack.eventId = e;
            ASSERT_TRUE(state.ApplyCommand(1, ack, 20, error)) << e << ": " << error;
        }
        // Nothing is pending any more, so this refusal comes from the 256 ids that slot 0 has
        // used. Slot 1 may still use the same id 257, as the count is kept per slot.
        EXPECT_FALSE(TriggerTrap(state, 0, 257, error));
        EXPECT_EQ(error, "Duplicate switch or trap limit reached");
        EXPECT_TRUE(TriggerTrap(state, 1, 257, error)) << error;
    }
    {
        // 256 pending deliveries in all.
        mp::RaceState state = Racing2();
        for (std::uint32_t t = 1; t <= 200; ++t)
            ASSERT_TRUE(TriggerTrap(state, 0, t, error)) << error;
        for (std::uint32_t t = 1; t <= 56; ++t)
            ASSERT_TRUE(TriggerTrap(state, 1, t, error)) << error;
        // Slot 1 has used only 56 ids, so it is the shared limit that refuses here: 200 + 56 = 256
        // deliveries wait.
        EXPECT_FALSE(TriggerTrap(state, 1, 57, error));
        EXPECT_EQ(error, "Duplicate switch or trap limit reached");
        mp::ClientCommand ack{CommandKind::AcknowledgeTrap, 3};
        // Event 1 is a trap of slot 0, acknowledged by its target, slot 1. This frees one place,
        // which slot 1 can then use for its own trap: the places are shared by both directions.
        ack.eventId = 1;
        ASSERT_TRUE(state.ApplyCommand(1, ack, 20, error)) << error;
        EXPECT_TRUE(TriggerTrap(state, 1, 57, error)) << error;
        // 200 + 56 + 1 = 257 events were given a number. The refused trap used none, so the next
        // is 258.
        EXPECT_EQ(Probe::NextEventId(state), 258u);
    }
}

// Traps and acknowledgements are collected in the state until TakeEvents hands them over and
// empties the lists, so each is sent once.
TEST(RaceState, EventsGoToTheirPlayersOnce) {
    mp::RaceState state = Racing2();
    std::string error;
    ASSERT_TRUE(state.ApplyCommand(1, {CommandKind::Progress, 3, "", 0, 40}, 5, error));
    ASSERT_TRUE(TriggerTrap(state, 0, 0xA1, error));
    ASSERT_TRUE(TriggerTrap(state, 1, 0xB2, error));
    ASSERT_TRUE(TriggerTrap(state, 0, 0xC3, error));
    mp::RaceEvents events = state.TakeEvents();
    // The fields are race id, event id, trap id, the slot that triggered the trap and the slot it
    // is meant for. Event ids run on across both slots in the order of triggering.
    const std::vector<mp::TrapEvent> deliveries = {
        {3, 1, 0xA1, 0, 1}, {3, 2, 0xB2, 1, 0}, {3, 3, 0xC3, 0, 1}};
    EXPECT_EQ(events.deliveries, deliveries);
    EXPECT_TRUE(events.acknowledgements.empty());
    EXPECT_TRUE(state.TakeEvents().deliveries.empty());

    mp::ClientCommand ack{CommandKind::AcknowledgeTrap, 3};
    ack.eventId = 3;
    ASSERT_TRUE(state.ApplyCommand(1, ack, 20, error)) << error;
    ack.eventId = 2;
    ASSERT_TRUE(state.ApplyCommand(0, ack, 21, error)) << error;
    events = state.TakeEvents();
    // Acknowledgements keep the order in which they came, here event 3 before event 2. The last
    // two fields are the checkpoint and the slot that triggered the trap, which is the one to be
    // told.
    const std::vector<mp::TrapAcknowledgement> acknowledgements = {{3, 3, 0xC3, 0, 0}, {3, 2, 0xB2, 0, 1}};
    EXPECT_TRUE(events.deliveries.empty());
    EXPECT_EQ(events.acknowledgements, acknowledgements);
    EXPECT_TRUE(state.TakeEvents().acknowledgements.empty());
    // The acknowledged checkpoint is the target's.
    state.ApplyCommand(1, {CommandKind::Progress, 3, "", 0, 90}, 30, error);
    state.ApplyCommand(1, {CommandKind::Progress, 3, "", 1, 0}, 31, error);
    // Event 1 has been pending since the start of the test; taking the deliveries did not remove
    // it. Its target has reached checkpoint 1 by now, so the acknowledgement carries 1 and not the
    // 0 of the time of triggering.
    ack.eventId = 1;
    ASSERT_TRUE(state.ApplyCommand(1, ack, 32, error)) << error;
    EXPECT_EQ(state.TakeEvents().acknowledgements,
              (std::vector<mp::TrapAcknowledgement>{{3, 1, 0xA1, 1, 0}}));

    // A race end drops what was not taken.
    ASSERT_TRUE(TriggerTrap(state, 0, 0xD4, error));
    ASSERT_TRUE(TriggerTrap(state, 1, 0xE5, error));
    // The two new traps are events 4 and 5. Acknowledging only event 4 leaves something of each
    // kind for the forfeit to drop: untaken deliveries, an untaken acknowledgement and the still
    // pending event 5.
    ack.eventId = 4;
    ASSERT_TRUE(state.ApplyCommand(1, ack, 40, error)) << error;
    ASSERT_TRUE(state.ApplyCommand(0, {CommandKind::Forfeit, 3}, 50, error));
    events = state.TakeEvents();
    EXPECT_TRUE(events.deliveries.empty());
    EXPECT_TRUE(events.acknowledgements.empty());
    EXPECT_TRUE(Probe::Pending(state).empty());
}

// Commands end the race at a finish or forfeit, so these records are set up directly: a player marked
// finished or forfeited while the race still runs.
TEST(RaceState, PlayersWhoseRaceHasEnded) {
    std::string error;
    {
        mp::RaceState state = Racing2();
        Probe::Snapshot(state).players[1].finished = true;
        EXPECT_FALSE(TriggerTrap(state, 0, 9, error));
        EXPECT_EQ(error, "Opponent is unavailable");
        // Cleared again so that the second refusal rests on the forfeit mark alone.
        Probe::Snapshot(state).players[1].finished = false;
        Probe::Snapshot(state).players[1].forfeited = true;
        EXPECT_FALSE(TriggerTrap(state, 0, 9, error));
        EXPECT_EQ(error, "Opponent is unavailable");
    }
    {
        mp::RaceState state = Racing2();
        // The trap has to be triggered before its target is marked as finished, since afterwards
        // it would be refused as in the block above.
        ASSERT_TRUE(TriggerTrap(state, 0, 9, error));
        Probe::Snapshot(state).players[1].finished = true;
        mp::ClientCommand ack{CommandKind::AcknowledgeTrap, 3};
        ack.eventId = 1;
        // A finished player can still acknowledge, so a trap already on its way to them does not
        // stay pending.
        EXPECT_TRUE(state.ApplyCommand(1, ack, 20, error)) << error;
        // The check for an ended player comes before the others. Loaded while racing and a finish
        // without the last checkpoint have messages of their own, but here all five commands give
        // the same one.
        for (mp::ClientCommand command :
             {mp::ClientCommand{CommandKind::Progress, 3},
              mp::ClientCommand{CommandKind::TriggerTrap, 3, "", 0, 0, 5},
              mp::ClientCommand{CommandKind::Finish, 3}, mp::ClientCommand{CommandKind::Loaded, 3},
              mp::ClientCommand{CommandKind::Forfeit, 3}}) {
            EXPECT_FALSE(state.ApplyCommand(1, command, 30, error));
            EXPECT_EQ(error, "Player has already ended the race") << static_cast<int>(command.kind);
        }
    }
}

} // namespace
