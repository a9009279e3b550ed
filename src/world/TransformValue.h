// A transform as objects and worlds store it: the 4 x 4 rows of the transform math followed by its
// classification (a 16-bit word and the translation, rotation and scale flags).
#pragma once

#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::World {

struct TransformValue {
    Math::Transform::Value matrix = Math::Transform::Value::Identity();
    std::uint16_t classification = 0;
    Math::Transform::Flags flags;

    static TransformValue Identity() { return {}; }
    // All sixteen floats and the classification zero.
    static TransformValue Zero() {
        TransformValue value;
        value.matrix = Math::Transform::Value{};
        return value;
    }
};

} // namespace Engine::World
