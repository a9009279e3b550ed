#include "fx/Effects.h"

#include "fx/Particles.h"
#include "world/components/payloads/Burst.h"

namespace Engine::FX {

// Idle forms until effects are built: particle systems are only freed, no screen effects, no Rift; the
// pass steps the FX bursts only.
void EffectsPass::Run(Core::EffectsPass& pass) {
    Burst::UpdatePass(pass);
}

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
