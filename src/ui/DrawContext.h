// What a widget draws into: the UI frame being filled, the menus' resource loader (game textures are
// loaded on their first use), the viewport of the 4:3 canvas inside the window and the page's fade.
#pragma once

#include "core/UIFrame.h"

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::UI {

// Left, top, width and height. Widget geometry is in canvas units (0 to 1 across and down the 4:3
// canvas); the viewport is in window-normalised units.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

// A canvas point (x, y) lies at (viewport.x + viewport.w * x, viewport.y + viewport.h * y) of the window,
// which is where UIFrame quads are placed.
struct DrawContext {
    Render::UIFrame* frame = nullptr;
    Resource::GameResourceLoader* loader = nullptr;
    Rect viewport;
    // The page's fade factor: 1 when fully shown.
    float opacity = 1.0f;
};

} // namespace Engine::UI
