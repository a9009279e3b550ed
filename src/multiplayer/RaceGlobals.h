// The race mode's globals: the tracker, the route gate, the solo race state and the flags that steer the
// return to the race pages. Main thread only; ResetRaceState (Race.h) clears them all.
#pragma once

#include "multiplayer/RaceState.h"
#include "multiplayer/RaceTracker.h"
#include "multiplayer/RouteGate.h"

#include <cstdint>
#include <memory>

namespace Engine::Multiplayer {

// After leaving the level, the front end opens a race page instead of the main menu.
struct PendingRaceReturn {
    std::int32_t solo = 0; // 1 after a solo race, 0 after a networked one
    bool pending = false;
};

// The game's view of the race.
RaceTracker& CurrentRaceTracker();
// The world keys of the local route's sections after the first, with the next expected position.
RouteGate& ActiveRouteGate();
// The race state of a solo race; set exactly while a solo race runs.
std::unique_ptr<RaceState>& SoloRaceState();
inline bool SoloRaceActive() {
    return SoloRaceState() != nullptr;
}
// A Forfeit went out; the return completes once the race is over.
bool& LeaveRequested();
PendingRaceReturn& PendingReturn();
// The result page was opened for this race.
bool& ResultShown();
// A race script reported a section's exit; the camera hint was shown.
bool& CameraHintRequested();
bool& CameraHintShown();

} // namespace Engine::Multiplayer
