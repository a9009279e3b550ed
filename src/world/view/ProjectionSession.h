// The world view's CPU projection state: present once the renderer has started with a positive viewport.
// Water surfaces are placed with it.
#pragma once

#include "core/math/Transform.h"

namespace Engine::World {

struct ProjectionSession {
    bool enabled = false;
    Math::Transform::Value transform = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
};

// The current session; null until the renderer has started one.
ProjectionSession*& CurrentProjectionSession();

} // namespace Engine::World
