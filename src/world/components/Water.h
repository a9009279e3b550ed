// Water surfaces and their floaters.
#pragma once

#include "core/StepPasses.h"

namespace Engine::FX::Water {

// Builds and simulates the water surfaces and moves the floaters of the listed worlds.
void UpdatePass(Core::WaterPass& pass);

} // namespace Engine::FX::Water
