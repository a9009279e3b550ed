// UI frames for the renderers' tests: quads of a texture source over a rectangle of the frame (0..1,
// y downward), and a fill callback that replays them every frame.
#pragma once

#include "core/UIFrame.h"
#include "render/vulkan/TextureSource.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

struct UiQuad {
    Engine::Render::Vulkan::TextureSource texture; // a null data pointer: the default white pixel
    float left = 0.0f;
    float top = 0.0f;
    float right = 1.0f;
    float bottom = 1.0f;
    std::uint32_t colour = 0xFFFFFFFFu;
};

// Appends each quad with texture coordinates 0..1.
void AddQuads(Engine::Render::UIFrame& frame, const std::vector<UiQuad>& quads);
// A UI filler that adds the quads to the frame it is given.
Engine::Render::UIFrameBuilder UiFiller(std::vector<UiQuad> quads);

} // namespace Karnwick::Testing
