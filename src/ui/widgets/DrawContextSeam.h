// TEMPORARY: the canvas rectangle and the draw context, until the menu fonts bring theirs.
#pragma once

#include "core/UIFrame.h"

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::UI {

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

struct DrawContext {
    Render::UIFrame* frame = nullptr;
    Resource::GameResourceLoader* loader = nullptr;
    Rect viewport;
    float opacity = 1.0f;
};

} // namespace Engine::UI
