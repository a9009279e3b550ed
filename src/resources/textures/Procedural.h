// The simulations behind procedural textures: ripples (kind 1) and glow (kind 2).
#pragma once

#include "resources/textures/TextureStore.h"

#include <cstdint>
#include <memory>

namespace Engine::Resource::Textures {

// Null for kind above 2, width or height 0 or above 4096, kind 1 with a side of 8 or less, kind 2 with
// width 2 or less or height 3 or less.
std::shared_ptr<ProceduralState> CreateProceduralState(std::uint32_t width, std::uint32_t height,
                                                       std::uint32_t kind);

// One ripple step into the record's pixels (width x height x 4 bytes); draws from this thread's random
// state and moves the store's walkers.
void StepRipples(Store& store, Texture& record, ProceduralState& state);
// One glow step into the record's pixels.
void StepGlow(Texture& record, ProceduralState& state);

} // namespace Engine::Resource::Textures
