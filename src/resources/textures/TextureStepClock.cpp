// Where the per-step texture update meets the engine clock.
#include "resources/textures/TextureStore.h"

namespace Engine::Resource::Textures {

// The length of one fixed step; the clock's scaled seconds of the current step take its place once
// the clock exposes them.
void StepAnimatedTextures() {
    StepAnimatedTextures(0.016666668f);
}

} // namespace Engine::Resource::Textures
