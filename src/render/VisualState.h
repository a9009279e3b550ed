// The render-side state of an object's visual between fixed steps. Until render interpolation blends the
// snapshots, the interpolated transform of an object is its current world transform.
#pragma once

#include "world/objects/GameObject.h"
#include "world/objects/TransformValue.h"

namespace Engine::Render::VisualState {

// The object's world transform as the renderers draw it at the current step fraction.
World::TransformValue InterpolatedTransform(const vur::ziz::GameObject& object);

} // namespace Engine::Render::VisualState
