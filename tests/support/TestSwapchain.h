// The swapchain for the Vulkan backend's own tests, built as the renderer front end will build it: on
// the presentation surface with the chosen surface format, its images' views and present semaphores in
// the presentation record, the rebuild state marked current for the window's size and the vsync flag.
#pragma once

#include "render/vulkan/VulkanApi.h"

namespace Karnwick::Testing {

// False (with a test failure) when a Vulkan call fails. The extent must be the window's.
// presentMode: FIFO, or another mode the surface offers (a benchmark's unthrottled frames).
// transferTarget false: images without transfer-target usage, as on a surface that does not offer it.
bool BuildTestSwapchain(VkExtent2D extent, bool vsync = true,
                        VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR, bool transferTarget = true);
// Waits for the device and destroys what BuildTestSwapchain made (the surface stays).
void DestroyTestSwapchain();

} // namespace Karnwick::Testing
