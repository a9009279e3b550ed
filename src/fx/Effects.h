// Effects that the shell steps and resets: particle systems and controllers, the screen effects, the
// third game's Rift transition.
#pragma once

#include "core/StepPasses.h"

namespace Engine::FX {

namespace EffectsPass {
void Run(Core::EffectsPass& pass);
}

namespace Rift {
void UpdateTransition(bool worldRuns, float frameDelta);
}

void ResetScreenEffects();

} // namespace Engine::FX
