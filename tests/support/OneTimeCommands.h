// Records into a one-time command buffer of its own, submits it to the graphics queue and waits for it
// (GPU tests that read back what the device made).
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <functional>

namespace Karnwick::Testing {

// False when a Vulkan call or the recorder fails; the pool and fence are gone afterwards either way.
bool SubmitOneTimeCommands(const std::function<bool(VkCommandBuffer)>& record);

} // namespace Karnwick::Testing
