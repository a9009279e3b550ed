/*
 * Finds the time of the drawn moment inside the current step, from given values or the engine
 * clock.
 */
#include "fx/rift/RendererClock.h"

#include "core/Clock.h"

#include <cmath>

namespace Engine::FX::Rift {

float AnimationSeconds(std::int64_t simulatedMicros, std::int64_t stepMicros, float stepFraction) {
    // With 1,000,000 simulated, a step of 16,000 and fraction 0.25, this is 988,000.
    double micros = static_cast<double>(simulatedMicros) -
                    (1.0 - static_cast<double>(stepFraction)) * static_cast<double>(stepMicros);
    if (micros < 0.0)
        micros = 0.0;
    // Wrapped in double before narrowing, so precision does not fade as play time grows.
    return static_cast<float>(std::fmod(micros * 1e-6, 600.0));
}

float AnimationSeconds() {
    const Core::Clock::State& clock = Core::Clock::Data();
    return AnimationSeconds(clock.gameMicros, clock.thisStepMicros, Core::Clock::StepFraction());
}

} // namespace Engine::FX::Rift
