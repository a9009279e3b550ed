#include "fx/Effects.h"

namespace Engine::FX {

// Idle forms until effects are built: no particle systems, no screen effects, no Rift.
void EffectsPass::Run(Core::EffectsPass&) {}

void Rift::UpdateTransition(bool, float) {}

void ResetScreenEffects() {}

void DeleteShapeEffect(ParticleSystem*) {}

std::vector<ParticleSystem*>& ShapeEffects() {
    static std::vector<ParticleSystem*> effects;
    return effects;
}

} // namespace Engine::FX
