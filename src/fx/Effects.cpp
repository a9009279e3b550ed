#include "fx/Effects.h"

#include "fx/Particles.h"

namespace Engine::FX {

// Idle forms until effects are built: particle systems are only freed, no screen effects, no Rift.
void EffectsPass::Run(Core::EffectsPass&) {}

void Rift::UpdateTransition(bool, float) {}

void ResetScreenEffects() {}

void DeleteShapeEffect(ParticleSystem* effect) {
    delete effect;
}

std::vector<ParticleSystem*>& ShapeEffects() {
    static std::vector<ParticleSystem*> effects;
    return effects;
}

} // namespace Engine::FX
