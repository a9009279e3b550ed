// The rows of the game-state natives: the persistent-state record an instance is bound to, the scripts'
// timers and clocks, the time rewind, and game-wide state (freezes, play time, input, the menus' region).
// Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows PersistentRecordRows();
NativeRows ScriptTimerRows();
NativeRows RewindRows();
NativeRows GameStateRows();
NativeRows GameValueRows();
NativeRows TextReferenceRows();

} // namespace Engine::AI::Natives
