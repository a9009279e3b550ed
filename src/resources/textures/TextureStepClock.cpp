// Where the per-step texture update meets the engine clock.
#include "resources/textures/TextureStore.h"

#include "core/Clock.h"

namespace Engine::Resource::Textures {

// The clock's scaled seconds of the step being taken, so slow motion, fine steps and measured mode
// reach the moving textures as they reach the world.
void StepAnimatedTextures() {
    StepAnimatedTextures(Core::Clock::Data().thisStepSeconds);
}

} // namespace Engine::Resource::Textures
