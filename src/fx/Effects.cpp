#include "fx/Effects.h"

#include "fx/effectsets/Controller.h"
#include "fx/render_effects/UpdatePass.h"
#include "fx/screen/ScreenState.h"
#include "world/components/payloads/Burst.h"

namespace Engine::FX {

// The pass steps the FX bursts, the effect-set controllers, then the palette fades and dissolves;
// particles are not stepped yet.
void EffectsPass::Run(Core::EffectsPass& pass) {
    Burst::UpdatePass(pass);
    EffectSets::UpdatePass(pass);
    RenderEffects::UpdatePass(pass);
}

// The world unload (before every load) and the teardown: colour diffusion is no longer switched on by its
// parameter and its strength is 0. The active flag stays: the renderer's effects go on across worlds.
void ResetScreenEffects() {
    ScreenEffects::DiffusionUnit& diffusion = ScreenEffects::CurrentState().diffusion;
    diffusion.switchOn = 0;
    diffusion.strength = 0.0f;
}

} // namespace Engine::FX
