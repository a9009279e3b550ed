// The race mode's globals and the ways into and out of a race.
#include "multiplayer/RaceMenuCalls.h"

#include "menus/MenuHooks.h"
#include "multiplayer/CourseTable.h"
#include "multiplayer/NativeWatch.h"
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/Session.h"
#include "multiplayer/net/NetworkClock.h"
#include "multiplayer/net/ProtocolStrings.h"
#include "profiles/RaceRecords.h"

#include <utility>

namespace Engine::Multiplayer {
namespace {

// A single instance, built on first use, backs the accessors below. They hand out references into
// it, so a caller reads and writes the shared state directly.
struct RaceGlobals {
    RaceTracker tracker;
    RouteGate routeGate;
    std::unique_ptr<RaceState> soloState;
    bool leaveRequested = false;
    PendingRaceReturn pendingReturn;
    bool resultShown = false;
    bool cameraHintRequested = false;
    bool cameraHintShown = false;
};

RaceGlobals& Globals() {
    static RaceGlobals globals;
    return globals;
}

// The flags every race starts and ends with cleared.
void ClearRaceFlags() {
    RaceGlobals& g = Globals();
    g.resultShown = false;
    g.leaveRequested = false;
    // Only the pending mark is cleared; the solo value beside it may be left over, which is
    // harmless because ReturnToMaps sets both together.
    g.pendingReturn.pending = false;
    g.cameraHintRequested = false;
    g.cameraHintShown = false;
}

// The solo race's rules: the course comes with the player's selection.
RaceRules SoloRules() {
    // Course id and route length stay empty because the SelectCourse command in StartSoloRace
    // names the course. The limits are in milliseconds: two minutes for loading and thirty for the
    // race.
    RaceRules rules;
    rules.courseId.clear();
    rules.contentRevision = RaceContentRevision;
    rules.routeLength = 0;
    rules.sectionSteps = RaceSectionSteps;
    rules.countdownMs = 0;
    rules.loadingTimeoutMs = 120000;
    rules.raceTimeLimitMs = 1800000;
    return rules;
}

} // namespace

RaceTracker& CurrentRaceTracker() {
    return Globals().tracker;
}
RouteGate& ActiveRouteGate() {
    return Globals().routeGate;
}
std::unique_ptr<RaceState>& SoloRaceState() {
    return Globals().soloState;
}
bool& LeaveRequested() {
    return Globals().leaveRequested;
}
PendingRaceReturn& PendingReturn() {
    return Globals().pendingReturn;
}
bool& ResultShown() {
    return Globals().resultShown;
}
bool& CameraHintRequested() {
    return Globals().cameraHintRequested;
}
bool& CameraHintShown() {
    return Globals().cameraHintShown;
}

// Returned by reference so that BeginRace can install the table and ResetRaceState can take it out
// again; null means that no race is hooked in.
const RaceHooks*& ActiveRaceHooks() {
    static const RaceHooks* hooks = nullptr;
    return hooks;
}

bool BeginRace(const RaceSnapshot& snapshot, std::uint8_t slot) {
    if (!Profiles::MultiplayerMapsPresent)
        return false;
    // Begin runs on a local tracker, so a refused snapshot leaves the current tracker, gate and
    // flags as they were.
    RaceTracker tracker;
    if (!tracker.Begin(snapshot, slot))
        return false;
    RaceGlobals& g = Globals();
    g.tracker = std::move(tracker);
    const std::vector<std::uint8_t>& route = g.tracker.Route();
    g.routeGate = RouteGate{};
    // Starts at 1 because the gate covers only the sections after the first. A route of 4, 7, 2
    // gives it the keys of sections 7 and 2, in that order; a route of one section gives it none.
    for (std::size_t i = 1; i < route.size(); ++i)
        g.routeGate.worldKeys.push_back(SectionTable()[route[i]].worldKey);
    EndNativeWatch();
    ClearRaceFlags();
    LastAnnouncerPicks() = FreshAnnouncerPicks;
    ActiveRaceHooks() = &RaceHookTable();
    return true;
}

void ResetRaceState() {
    RaceGlobals& g = Globals();
    ActiveRaceHooks() = nullptr;
    g.tracker = RaceTracker{};
    g.soloState.reset();
    g.routeGate = RouteGate{};
    EndNativeWatch();
    ClearRaceFlags();
}

bool StartSoloRace(const std::string& courseId, const std::string& playerName) {
    const Course* course = FindCourse(courseId);
    // These checks come before EndMultiplayer, so a bad course or name does not cost the player a
    // running session.
    if (!Profiles::MultiplayerMapsPresent || !course || !IsProtocolString(playerName, MaxPlayerNameLength))
        return false;
    EndMultiplayer();
    RaceGlobals& g = Globals();
    g.soloState.reset();
    g.soloState = std::make_unique<RaceState>(RaceMode::Solo, SoloRules());
    RaceState& solo = *g.soloState;
    bool begun = false;
    if (const std::optional<std::uint8_t> slot = solo.AddPlayer(playerName)) {
        ClientCommand select;
        select.kind = CommandKind::SelectCourse;
        select.raceId = solo.Snapshot().raceId;
        select.courseId = course->id;
        std::string error;
        // The course must be selected before the snapshot for BeginRace is taken, and a refused
        // command skips BeginRace altogether.
        begun = solo.ApplyCommand(*slot, select, NowMs(), error) && BeginRace(solo.Snapshot(), *slot);
    }
    if (!begun) {
        ResetRaceState();
        return false;
    }
    return true;
}

void StopSoloRace() {
    Globals().soloState.reset();
}

std::int32_t CourseMapNumber() {
    const RaceTracker& tracker = Globals().tracker;
    if (!tracker.Active() || tracker.Route().empty())
        return 0;
    return static_cast<std::int32_t>(SectionTable()[tracker.Route()[0]].hookValue);
}

void ReturnToMaps() {
    RaceGlobals& g = Globals();
    // A networked race can pass here twice. The first call posts the forfeit, and the set flag
    // turns away repeats until RaceFrameHook clears it and calls again with the race over.
    if (!g.tracker.Active() || g.leaveRequested)
        return;
    const bool solo = g.soloState != nullptr;
    if (!solo) {
        Session* session = ActiveSession();
        if (!session)
            return;
        if (!g.tracker.IsOver()) {
            ClientCommand forfeit;
            forfeit.kind = CommandKind::Forfeit;
            // Takes PostCommand's result, so a forfeit that was not queued leaves the flag false
            // and the player can ask again.
            g.leaveRequested = session->client.PostCommand(forfeit);
            return;
        }
    }
    g.pendingReturn = {solo ? 1 : 0, true};
    Menu::QuitToMainMenu();
    // A tracker that is still active after the quit shows that the race was not reset, so the
    // request for a race page is withdrawn.
    if (g.tracker.Active())
        g.pendingReturn.pending = false;
}

} // namespace Engine::Multiplayer
