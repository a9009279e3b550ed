#include "render/VisualState.h"

namespace Engine::Render::VisualState {

World::TransformValue InterpolatedTransform(const vur::ziz::GameObject& object) {
    return object.worldTransform;
}

} // namespace Engine::Render::VisualState
