#include "fx/Effects.h"

#include "fx/screen/ScreenState.h"

namespace Engine::FX {

// The world unload (before every load) and the teardown: colour diffusion is no longer switched on by its
// parameter and its strength is 0. The active flag stays: the renderer's effects go on across worlds.
void ResetScreenEffects() {
    ScreenEffects::DiffusionUnit& diffusion = ScreenEffects::CurrentState().diffusion;
    diffusion.switchOn = 0;
    diffusion.strength = 0.0f;
}

} // namespace Engine::FX
