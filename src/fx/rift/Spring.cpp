/*
 * Uses the closed-form solution for a fixed target, so a long step does not overshoot into
 * instability as simple integration can.
 */
#include "fx/rift/Spring.h"

#include <cmath>

namespace Engine::FX::Rift {
namespace {

void StepAxis(float& position, float& velocity, float target, float dt, float w, float e) {
    const float d = position - target;
    // From rest at distance 1, with w = 2 and dt = 0.5, k is 1 and both position offset and speed
    // become about 0.736.
    const float k = (velocity + d * w) * dt;
    velocity = (velocity - k * w) * e;
    position = (d + k) * e + target;
}

} // namespace

void Spring::Step(const Math::Vec3& target, float dt, float stiffness) {
    const float e = std::exp(-stiffness * dt);
    StepAxis(position.x, velocity.x, target.x, dt, stiffness, e);
    StepAxis(position.y, velocity.y, target.y, dt, stiffness, e);
    StepAxis(position.z, velocity.z, target.z, dt, stiffness, e);
}

} // namespace Engine::FX::Rift
