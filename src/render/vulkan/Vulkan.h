// The Vulkan backend as the shell sees it.
#pragma once

namespace Engine::Render::Vulkan {

// Waits for the device, releases everything, saves the pipeline cache; nothing when Vulkan is not up.
void Shutdown();

} // namespace Engine::Render::Vulkan
