/*
 * Turns a Vulkan result into a bool and logs the operation and code on anything but success.
 */
#include "render/vulkan/CheckResult.h"

#include "core/Log.h"

namespace Engine::Render::Vulkan {

bool CheckResult(VkResult result, const char* operation) {
    if (result == VK_SUCCESS)
        return true;
    Log::Error(Log::Format("Vulkan: %s failed (%d)", operation, static_cast<int>(result)));
    return false;
}

} // namespace Engine::Render::Vulkan
