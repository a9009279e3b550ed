// A critically damped spring per axis: position and velocity, stepped toward a target.
#pragma once

#include "core/math/Vector.h"

namespace Engine::FX::Rift {

struct Spring {
    Math::Vec3 position;
    Math::Vec3 velocity;

    // Per axis, with e = exp(-w dt) and d = position - target: k = (velocity + d w) dt;
    // velocity = (velocity - k w) e; position = (d + k) e + target.
    void Step(const Math::Vec3& target, float dt, float stiffness);
};

} // namespace Engine::FX::Rift
