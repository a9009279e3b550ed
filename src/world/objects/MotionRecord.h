// An object's motion as the sound code reads it: three velocity components and a scale factor, the
// velocity being their product. Every moving body keeps it in its dynamics record (flag 0x4): the
// components are the momentum and the factor the inverse mass, so nothing is stored twice. Objects moved
// without dynamics (kinematic movers, animation) have no motion record.
#pragma once

#include "core/math/Vector.h"

#include <optional>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Objects {

struct Motion {
    Math::Vec3 components; // the momentum
    float factor = 1.0f;   // the inverse mass

    Math::Vec3 Velocity() const { return components * factor; }
    // The length of the components times the factor.
    float Speed() const { return Math::Length3(components) * factor; }
};

// The motion of an object with flag 0x4 and a dynamics record; none for null or any other object.
std::optional<Motion> MotionRecord(const vur::ziz::GameObject* object);

} // namespace Engine::World::Objects
