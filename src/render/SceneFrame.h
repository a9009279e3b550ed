// The scene frame the front end fills for every Vulkan frame that draws a scene. Only its size exists
// yet: the lists, batches and pass parts come with the scene passes that read them.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Render {

struct SceneFrame {
    std::uint32_t width = 0; // the swapchain extent, set before the scene filler runs
    std::uint32_t height = 0;
};

// A scene-frame filler: the frame calls it with a frame whose size it has set and whose lists it has
// emptied.
using SceneFrameBuilder = std::function<void(SceneFrame&)>;

} // namespace Engine::Render
