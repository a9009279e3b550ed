// The race mode as the shell sees it: the race hooks, the hot-key flags and the race state's reset.
#pragma once

#include "core/StepPasses.h"

#include <cstdint>

namespace Engine::Multiplayer {

// Installed while a race runs: 0 per frame, 1 race started, 2 world step, 3 whether the world must
// stay stopped, 5 whether a streaming zone (by its owner's resource key) counts, 6 a streaming zone was
// entered (its owner's resource key, 0 without owner). Entry 4 (the race display) is not part of it yet.
struct RaceHooks {
    void (*perFrame)() = nullptr;
    void (*raceStarted)() = nullptr;
    void (*worldStep)(Core::RenderManagerPass& pass, bool worldRuns) = nullptr;
    bool (*holdsWorldStopped)() = nullptr;
    bool (*zoneCondition)(std::uint32_t ownerKey) = nullptr;
    void (*zoneEntered)(std::uint32_t ownerKey) = nullptr;
};

// Null when no race runs.
RaceHooks*& InstalledRaceHooks();
// F1 and P are ignored while the first is set and the second is clear.
struct HotkeyFlags {
    bool first = false;
    bool second = false;
};
HotkeyFlags& RaceHotkeyFlags();

void ResetRaceState();

} // namespace Engine::Multiplayer
