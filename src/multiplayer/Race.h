// The race mode as the game loop sees it: one hook slot that holds the constant seven-entry table of race
// hooks while a race runs, null otherwise. Each caller tests the slot before it calls an entry.
#pragma once

#include "core/StepPasses.h"

#include <cstdint>

namespace Engine::UI {
struct DrawContext;
}

namespace Engine::Multiplayer {

// The entries in slot order: 0 once per frame; 1 the level started (after a chariot race start was
// carried out); 2 once per world step with whether the step runs the world; 3 whether the world must stand
// still; 4 the race display over the game (the draw context's frame and canvas rectangle); 5 whether a
// streaming start point of a world key may be taken; 6 the player entered the start point of a world key.
struct RaceHooks {
    void (*perFrame)() = nullptr;
    void (*raceStarted)() = nullptr;
    void (*worldStep)(Core::RenderManagerPass& pass, bool worldRuns) = nullptr;
    bool (*holdsWorldStopped)() = nullptr;
    void (*hud)(const UI::DrawContext& context) = nullptr;
    bool (*zoneCondition)(std::uint32_t worldKey) = nullptr;
    void (*zoneEntered)(std::uint32_t worldKey) = nullptr;
};

// The hook slot: the race hooks' table while a race runs, null otherwise.
const RaceHooks*& ActiveRaceHooks();
// The race mode's own table (RaceHooks.cpp).
const RaceHooks& RaceHookTable();

// Back to no race from anywhere: no hooks, a fresh tracker, no solo race state, an empty route gate, the
// watched native restored and the race's flags cleared.
void ResetRaceState();

} // namespace Engine::Multiplayer
