// Effects that the shell steps and resets: particle systems and controllers, the screen effects and the
// shape effects (the Rift transition: fx/rift/Transition.h).
#pragma once

#include "core/StepPasses.h"

#include <vector>

namespace Engine::FX {

struct ParticleSystem;

namespace EffectsPass {
void Run(Core::EffectsPass& pass);
}

void ResetScreenEffects();
// Destroys and frees a particle system record.
void DeleteShapeEffect(ParticleSystem* effect);
// The live shape effects (the teardown deletes them all).
std::vector<ParticleSystem*>& ShapeEffects();

} // namespace Engine::FX
