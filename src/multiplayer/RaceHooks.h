// The seven race hooks that the game loop calls through the hook slot while a race runs (their table is
// RaceHookTable, Race.h), and the two steps they and the race script native share: handing the tracker's
// commands on and playing its announcements. Main thread only.
#pragma once

#include "core/StepPasses.h"
#include "multiplayer/Announcer.h"

#include <cstdint>

namespace Engine::UI {
struct DrawContext;
}

namespace Engine::Multiplayer {

// Slot 0, once per frame: mirrors the race, sends its commands, opens the result page once and shows the
// camera hint once.
void RaceFrameHook();
// Slot 1: the level of the race started.
void RaceLevelStartedHook();
// Slot 2, once per world step: ends the native watch once the race is over, else steps it.
void RaceStepHook(Core::RenderManagerPass& pass, bool worldRuns);
// Slot 3: whether the world must stand still (the tracker waits).
bool RaceHoldsWorldHook();
// Slot 4 is the race display (RaceHud.h).
// Slot 5: whether streaming may take a start point of the world key (the route gate).
bool RaceAllowsStartPointHook(std::uint32_t worldKey);
// Slot 6: the player entered a start point of the world key: a section change when the route gate
// advances.
void RaceStartPointHook(std::uint32_t worldKey);

// Hands the tracker's queued commands to the solo race state or the session's client; a refused or
// unqueued command makes the tracker re-apply its own snapshot as disconnected. A solo race's snapshot and
// events then go back to the tracker.
void SendRaceCommands();
// Plays the tracker's queued announcer kinds on sound slot 1, in the voice of the route's first section,
// each picked with a step of the main thread's random state.
void PlayAnnouncements();
// The announcer's last pick per kind; every race starts without one.
AnnouncerPicks& LastAnnouncerPicks();

} // namespace Engine::Multiplayer
