// The screen quads of an object's sprite (render-manager node type 23): up to two images of the object's
// visual, the base (imageA) and the value (imageB), over the node's screen rectangle.
#pragma once

#include <cstdint>

namespace Engine::Resource {
struct GraphicObject;
}
namespace vur::ziz {
struct Type23Params;
}

namespace Engine::UI {

// The screen area the rectangle's fractions refer to, in pixels.
struct ScreenArea {
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

struct SpriteQuad {
    float rect[4] = {}; // x, y, width, height in pixels
    Resource::GraphicObject* image = nullptr;
    std::uint32_t colour = 0xFFFFFFFFu; // white; its alpha fades with an opacity below 1
};

struct SpriteQuads {
    SpriteQuad quads[2];
    int count = 0;
};

// Nothing for an empty area or when both image indexes are -1. The object's visual supplies the images:
// an image directly, a list by the index modulo its length.
SpriteQuads BuildSpriteQuads(const vur::ziz::Type23Params& sprite, const ScreenArea& area);

} // namespace Engine::UI
