// Choosing the adapter and creating the logical device with its queues.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <optional>

namespace Engine::Render::Vulkan {

// Fills depthBiasControl for the chosen adapter; false only when its extension list cannot be read.
bool QueryOptionalDeviceExtensions(DeviceContext& context);
// Chooses the adapter that can present to the surface, creates the device, loads the device table and
// fetches the graphics and present queues. Logs one error line on failure.
bool SelectDevice(DeviceContext& context, VkSurfaceKHR surface);

// The families an adapter would use: the first graphics-and-compute family and the first that can
// present, unless one family does both (the first such is then both).
struct QueueFamilies {
    std::uint32_t graphics = 0;
    std::uint32_t present = 0;
};
std::optional<QueueFamilies> FindQueueFamilies(VkPhysicalDevice adapter, VkSurfaceKHR surface);

} // namespace Engine::Render::Vulkan
