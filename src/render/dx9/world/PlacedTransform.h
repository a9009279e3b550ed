// A transform with its three flag bytes, as the world frame's queues keep them.
#pragma once

#include "core/math/Transform.h"

namespace Engine::Render::DX9 {

struct PlacedTransform {
    Math::Transform::Value value = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
};

} // namespace Engine::Render::DX9
