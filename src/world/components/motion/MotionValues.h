// Small checks the motion kinds share: a computed transform is written only when every float of it is
// finite, and the attachment test the kinds use (the hierarchy byte and the attached flag).
#pragma once

#include "core/math/Transform.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::World::Components {

inline bool AllFinite(const Math::Transform::Value& value) {
    for (const auto& row : value.m)
        for (float f : row)
            if (!std::isfinite(f))
                return false;
    return true;
}

inline bool FollowsParent(const vur::ziz::GameObject& object) {
    return object.hierarchyFlag && vur::ziz::IsAttached(object);
}

} // namespace Engine::World::Components
