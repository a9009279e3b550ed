/*
 * Keeps the race hook pointer and hotkey flags in function-local statics, returned by reference so
 * callers can change them.
 */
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

} // namespace Engine::Multiplayer
