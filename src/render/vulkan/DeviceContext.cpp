/*
 * Builds the backend's single context on the first call to Context.
 */
#include "render/vulkan/DeviceContext.h"

namespace Engine::Render::Vulkan {

DeviceContext& Context() {
    static DeviceContext context;
    return context;
}

} // namespace Engine::Render::Vulkan
