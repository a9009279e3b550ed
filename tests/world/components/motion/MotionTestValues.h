// Values the motion kinds' tests share: the odd floats and a step of a given length at a given time.
#pragma once

#include "world/frame/StepParameters.h"

#include <limits>
#include <numbers>

namespace Karnwick::Testing::Motion {

inline constexpr float Pi = std::numbers::pi_v<float>;
inline constexpr float Inf = std::numeric_limits<float>::infinity();
inline constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// A running step: the step, the signed step, the clock and the elapsed clock.
inline Engine::World::StepParameters Step(float delta, float time = 1.0f) {
    Engine::World::StepParameters s;
    s.delta = delta;
    s.signedDelta = delta;
    s.time = time;
    s.clockSeconds = time;
    return s;
}

} // namespace Karnwick::Testing::Motion
