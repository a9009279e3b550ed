#include "fx/Effects.h"

#include "world/components/payloads/Burst.h"

namespace Engine::FX {

// Idle forms until effects are built: no screen effects, no Rift; the pass steps the FX bursts only.
void EffectsPass::Run(Core::EffectsPass& pass) {
    Burst::UpdatePass(pass);
}

void Rift::UpdateTransition(bool, float) {}

void ResetScreenEffects() {}

} // namespace Engine::FX
