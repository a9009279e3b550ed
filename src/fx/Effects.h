// Effects that the shell steps and resets: the per-step effects pass (fx/particles/UpdateEffects.h), the
// screen effects, the third game's Rift transition (fx/rift/Transition.h).
#pragma once

#include "fx/particles/UpdateEffects.h"

namespace Engine::FX {

void ResetScreenEffects();

} // namespace Engine::FX
