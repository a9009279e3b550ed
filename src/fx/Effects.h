// Effects that the shell steps and resets: particle systems and controllers, the screen effects, the
// third game's Rift transition (fx/rift/Transition.h).
#pragma once

#include "core/StepPasses.h"

namespace Engine::FX {

namespace EffectsPass {
void Run(Core::EffectsPass& pass);
}

void ResetScreenEffects();

} // namespace Engine::FX
