// Turning an object upright: the quarter or half turn about one of its own axes, through a pivot in its
// own frame, that brings the rotation row pointing most up (or down) to the third row pointing up. The
// row with the largest absolute z wins only when strictly larger (the first over the second, either over
// the third).
#pragma once

#include "core/math/Vector.h"
#include "world/objects/TransformValue.h"

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

struct UprightTurn {
    int axis = 0;        // 0: about the object's own x axis, 1: about its own y axis
    float angle = 0.0f;  // radians, right-handed about the axis
};

// The turn that makes the transform upright; false when its third row already points up.
bool UprightTurnOf(const TransformValue& transform, UprightTurn& turn);
// Where the object's origin goes when the turn happens about the pivot (own frame): its world position
// when no turn applies.
Math::Vec3 UprightOrigin(const vur::ziz::GameObject& object, const Math::Vec3& pivot);

} // namespace Engine::World
