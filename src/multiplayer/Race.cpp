#include "multiplayer/Race.h"

namespace Engine::Multiplayer {

RaceHooks*& InstalledRaceHooks() {
    static RaceHooks* hooks = nullptr;
    return hooks;
}

HotkeyFlags& RaceHotkeyFlags() {
    static HotkeyFlags flags;
    return flags;
}

void ResetRaceState() {
    InstalledRaceHooks() = nullptr;
}

// Idle forms until the race session exists.
void SetActiveSession(RaceSession*) {}

bool HasActiveSession() {
    return false;
}

bool& NetworkingInitialized() {
    static bool initialized = false;
    return initialized;
}

} // namespace Engine::Multiplayer
