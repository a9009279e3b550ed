// The clock both renderers draw the Rift with: the simulated time of the moment drawn (the step's end
// less the part of the step not yet reached), clamped at 0, in seconds wrapped at 600.
#pragma once

#include <cstdint>

namespace Engine::FX::Rift {

float AnimationSeconds(std::int64_t simulatedMicros, std::int64_t stepMicros, float stepFraction);
// The same from the engine clock.
float AnimationSeconds();

} // namespace Engine::FX::Rift
