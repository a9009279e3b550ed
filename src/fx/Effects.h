// Effects that the shell steps and resets: particle systems and controllers, the screen effects, the
// third game's Rift transition and the shape effects.
#pragma once

#include "core/StepPasses.h"

#include <vector>

namespace Engine::FX {

struct ParticleSystem;

namespace EffectsPass {
void Run(Core::EffectsPass& pass);
}

namespace Rift {
void UpdateTransition(bool worldRuns, float frameDelta);
}

void ResetScreenEffects();
// Destroys and frees a particle system record.
void DeleteShapeEffect(ParticleSystem* effect);
// The live shape effects (the teardown deletes them all).
std::vector<ParticleSystem*>& ShapeEffects();

} // namespace Engine::FX
