// The rows of the game-state natives: the persistent-state record an instance is bound to, the scripts'
// timers and clocks, and the time rewind. Main thread, inside the world step.
#pragma once

#include "ai/natives/NativeRow.h"

namespace Engine::AI::Natives {

NativeRows PersistentRecordRows();
NativeRows ScriptTimerRows();
NativeRows RewindRows();

} // namespace Engine::AI::Natives
