#include "render/vulkan/Vulkan.h"

namespace Engine::Render::Vulkan {

// Idle form until the Vulkan backend is built: Vulkan is never up.
void Shutdown() {}

} // namespace Engine::Render::Vulkan
