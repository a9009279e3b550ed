/*
 * Creates a swapchain for tests on the current presentation surface and records it in shared
 * state: the presentation record and the rebuild state. BuildTestSwapchain picks a format, queries
 * the surface, creates the swapchain, then adds a view and a present semaphore for each image.
 * DestroyTestSwapchain releases these and marks the swapchain as needing a rebuild. Images are
 * appended to the record, so an earlier swapchain must be destroyed before another is built.
 */
#include "support/TestSwapchain.h"

#include "render/vulkan/Presentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace Karnwick::Testing {

namespace vk = Engine::Render::Vulkan;

bool BuildTestSwapchain(VkExtent2D extent, bool vsync, VkPresentModeKHR presentMode, bool transferTarget) {
    vk::DeviceContext& context = vk::Context();
    vk::Presentation& presentation = vk::CurrentPresentation();
    const vk::DeviceTable& table = context.deviceTable;
    VkSurfaceFormatKHR format{};
    if (vk::ChooseSurfaceFormat(presentation, context, format) != VK_SUCCESS) {
        ADD_FAILURE() << "no surface format";
        return false;
    }
    VkSurfaceCapabilitiesKHR capabilities{};
    if (vk::Entry().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.physicalDevice, presentation.surface,
                                                              &capabilities) != VK_SUCCESS) {
        ADD_FAILURE() << "no surface capabilities";
        return false;
    }
    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = presentation.surface;
    // Asks for at least two images but stays within the surface's maximum, where 0 means no limit:
    // a minimum of 1 gives 2 with no limit, and 1 when the maximum is 1.
    info.minImageCount = std::max(capabilities.minImageCount, 2u);
    if (capabilities.maxImageCount != 0)
        info.minImageCount = std::min(info.minImageCount, capabilities.maxImageCount);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Passing 0 mimics a surface that reports no supported usages, and so no transfer target.
    info.imageUsage = vk::SwapchainImageUsage(transferTarget ? capabilities.supportedUsageFlags : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    // The handle goes straight into the shared record, where DestroyTestSwapchain finds it.
    if (table.vkCreateSwapchainKHR(context.device, &info, nullptr, &presentation.swapchain) != VK_SUCCESS) {
        ADD_FAILURE() << "swapchain refused";
        return false;
    }
    std::uint32_t count = 0;
    // The first call only yields the count that sizes the array for the second; the driver may
    // create more images than minImageCount.
    table.vkGetSwapchainImagesKHR(context.device, presentation.swapchain, &count, nullptr);
    std::vector<VkImage> images(count);
    table.vkGetSwapchainImagesKHR(context.device, presentation.swapchain, &count, images.data());
    for (VkImage image : images) {
        vk::PresentationImage entry;
        entry.image = image;
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        EXPECT_EQ(table.vkCreateImageView(context.device, &view, nullptr, &entry.view), VK_SUCCESS);
        EXPECT_EQ(table.vkCreateSemaphore(context.device, &semaphore, nullptr, &entry.presentSemaphore),
                  VK_SUCCESS);
        presentation.images.push_back(entry);
    }
    presentation.extent = extent;
    presentation.surfaceFormat = format;
    presentation.imageUsage = info.imageUsage;
    vk::RebuildState& rebuild = vk::SwapchainRebuild();
    rebuild.needsRebuild = false;
    rebuild.surfaceLost = false;
    rebuild.builtWidth = extent.width;
    rebuild.builtHeight = extent.height;
    rebuild.builtVsync = vsync;
    return true;
}

void DestroyTestSwapchain() {
    vk::DeviceContext& context = vk::Context();
    vk::Presentation& presentation = vk::CurrentPresentation();
    const vk::DeviceTable& table = context.deviceTable;
    if (!context.device)
        return;
    // Views and semaphores must not be destroyed while submitted work still uses them.
    table.vkDeviceWaitIdle(context.device);
    // The images themselves belong to the swapchain and go with it; their views have to go first.
    for (const vk::PresentationImage& image : presentation.images) {
        table.vkDestroySemaphore(context.device, image.presentSemaphore, nullptr);
        table.vkDestroyImageView(context.device, image.view, nullptr);
    }
    presentation.images.clear();
    if (presentation.swapchain)
        table.vkDestroySwapchainKHR(context.device, presentation.swapchain, nullptr);
    // The cleared handle and the emptied list let a second call find nothing left to destroy.
    presentation.swapchain = VK_NULL_HANDLE;
    presentation.extent = {};
    presentation.imageUsage = 0;
    vk::SwapchainRebuild().needsRebuild = true;
}

} // namespace Karnwick::Testing
