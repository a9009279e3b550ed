// The rows of the game-state natives: the world session's slots and loads, the persistent-state record an
// instance is bound to, the scripts' timers and clocks, the time rewind, game-wide values and state
// (time scale, levels, freezes, play time, input, the menus' region) and string-table references. Main
// thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows WorldSessionRows();
NativeRows PersistentRecordRows();
NativeRows ScriptTimerRows();
NativeRows RewindRows();
NativeRows GameStateRows();
NativeRows GameValueRows();
NativeRows TextReferenceRows();

} // namespace Engine::AI::Natives
