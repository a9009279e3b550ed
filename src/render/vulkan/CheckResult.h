// The result check every Vulkan call of the backend goes through.
#pragma once

#include "render/vulkan/VulkanApi.h"

namespace Engine::Render::Vulkan {

// True for VK_SUCCESS. Anything else, positive status codes included, logs "Vulkan: <operation> failed
// (<result>)" at error level and gives false; callers that accept a status such as VK_SUBOPTIMAL_KHR
// test for it before calling this. The operation is a fixed lower-case label ("create device").
bool CheckResult(VkResult result, const char* operation);

} // namespace Engine::Render::Vulkan
