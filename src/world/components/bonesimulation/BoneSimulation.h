// What the world session touches of the multi-point bone simulations (modifier kind 18).
#pragma once

#include <cstdint>

namespace Engine::World::Components {

// The value the third game's kind-18 simulation compares against to notice a change; the world session
// start sets it back to 0.
std::uint32_t& BoneSimulationChangeValue();

} // namespace Engine::World::Components
