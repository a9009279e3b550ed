// The Vulkan swapchain as the front end builds and repairs it on the backend's presentation record.
#include "core/Log.h"
#include "render/FrontEndBackends.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/CompositionChain.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/PlatformHooks.h"
#include "render/vulkan/Presentation.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace Engine::Render {
namespace {

namespace vk = Vulkan;

// Never returns, so callers go on after a failed check without a return of their own.
[[noreturn]] void RecoveryFailed() {
    throw std::runtime_error("Vulkan presentation recovery failed");
}

// Destroys every image record's semaphore and view and empties the list; the device must be idle.
void DestroyImageRecords(vk::Presentation& presentation, const vk::DeviceContext& context) {
    const vk::DeviceTable& table = context.deviceTable;
    for (const vk::PresentationImage& image : presentation.images) {
        // MakeImageRecords can stop halfway, so a record may lack one or both handles. The images
        // themselves belong to the swapchain and go with it.
        if (image.presentSemaphore)
            table.vkDestroySemaphore(context.device, image.presentSemaphore, nullptr);
        if (image.view)
            table.vkDestroyImageView(context.device, image.view, nullptr);
    }
    presentation.images.clear();
}

// A new surface on the presentation window after the old one was lost.
void ReplaceLostSurface(vk::Presentation& presentation, vk::DeviceContext& context) {
    // Tears down in dependency order: the device is drained, then views and semaphores go, then
    // the swapchain, and last the surface it was made on.
    const vk::DeviceTable& table = context.deviceTable;
    if (!vk::CheckResult(table.vkDeviceWaitIdle(context.device), "drain lost surface"))
        RecoveryFailed();
    DestroyImageRecords(presentation, context);
    if (presentation.swapchain)
        table.vkDestroySwapchainKHR(context.device, presentation.swapchain, nullptr);
    // Each handle is cleared once destroyed, so a throw further down leaves no stale handle in the
    // record. The null swapchain also matters later: it becomes oldSwapchain, which Vulkan
    // requires to belong to the same surface as the new chain.
    presentation.swapchain = VK_NULL_HANDLE;
    if (presentation.surface)
        vk::Entry().vkDestroySurfaceKHR(context.instance, presentation.surface, nullptr);
    presentation.surface = VK_NULL_HANDLE;
    presentation.extent = {};
    presentation.surfaceFormat = {};
    presentation.imageUsage = 0;
    const vk::PlatformHooks& platform = vk::Platform();
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!platform.createSurface(presentation.presentationWindow, context.instance, surface) || !surface) {
        Log::Error(Log::Format("Vulkan: cannot create SDL surface: %s", platform.lastError()));
        RecoveryFailed();
    }
    presentation.surface = surface;
    // Present support depends on the surface as well as the queue family, so the family already in
    // use must be asked again for the new surface.
    VkBool32 supported = VK_FALSE;
    if (!vk::CheckResult(vk::Entry().vkGetPhysicalDeviceSurfaceSupportKHR(
                             context.physicalDevice, context.presentFamily, surface, &supported),
                         "query replacement surface support"))
        RecoveryFailed();
    if (!supported) {
        Log::Error("Vulkan: the selected queue cannot present to the replacement SDL surface");
        RecoveryFailed();
    }
    // Cleared only after all the checks have passed, since each failure above throws first.
    vk::SwapchainRebuild().surfaceLost = false;
}

// Without vsync, immediate mode is preferred to mailbox: a list of FIFO and MAILBOX gives MAILBOX.
// FIFO is the fallback because Vulkan requires every presentable surface to support it.
VkPresentModeKHR PickPresentMode(bool vsync, const std::vector<VkPresentModeKHR>& modes) {
    if (vsync)
        return VK_PRESENT_MODE_FIFO_KHR;
    for (const VkPresentModeKHR wanted : {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR})
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end())
            return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

VkResult QueryPresentModes(const vk::Presentation& presentation, const vk::DeviceContext& context,
                           std::vector<VkPresentModeKHR>& modes) {
    std::uint32_t count = 0;
    const auto query = vk::Entry().vkGetPhysicalDeviceSurfacePresentModesKHR;
    VkResult result = query(context.physicalDevice, presentation.surface, &count, nullptr);
    if (result != VK_SUCCESS)
        return result;
    modes.resize(count);
    result = query(context.physicalDevice, presentation.surface, &count, modes.data());
    // The second call writes back how many modes it stored, so the list is trimmed if fewer came
    // than were counted. VK_INCOMPLETE means that more exist than fitted, and a partial list is
    // enough to choose from.
    modes.resize(count);
    return result == VK_INCOMPLETE ? VK_SUCCESS : result;
}

// The surface reports a mask but the swapchain takes exactly one bit, so the first supported one
// in this order wins. A mask of INHERIT and PRE_MULTIPLIED gives INHERIT.
VkCompositeAlphaFlagBitsKHR PickCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    for (const VkCompositeAlphaFlagBitsKHR alpha :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
        if (supported & alpha)
            return alpha;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

// The images of the new swapchain with a view and a present semaphore each; VK_ERROR_INITIALIZATION_FAILED
// when any of them cannot be made.
VkResult MakeImageRecords(vk::Presentation& presentation, const vk::DeviceContext& context) {
    const vk::DeviceTable& table = context.deviceTable;
    std::uint32_t count = 0;
    if (!vk::CheckResult(
            table.vkGetSwapchainImagesKHR(context.device, presentation.swapchain, &count, nullptr),
            "count swapchain images"))
        return VK_ERROR_INITIALIZATION_FAILED;
    std::vector<VkImage> images(count);
    if (!vk::CheckResult(
            table.vkGetSwapchainImagesKHR(context.device, presentation.swapchain, &count, images.data()),
            "read swapchain images"))
        return VK_ERROR_INITIALIZATION_FAILED;
    // The caller has already emptied the list along with the old swapchain, so these are all new
    // records and no old handle is overwritten.
    presentation.images.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        vk::PresentationImage& record = presentation.images[i];
        record.image = images[i];
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = images[i];
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        // Read from the presentation record, so the caller must store the new surface format
        // before calling.
        view.format = presentation.surfaceFormat.format;
        // One mip level and one layer, matching the swapchain's imageArrayLayers of 1.
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (!vk::CheckResult(table.vkCreateImageView(context.device, &view, nullptr, &record.view),
                             "create swapchain image view"))
            return VK_ERROR_INITIALIZATION_FAILED;
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        if (!vk::CheckResult(
                table.vkCreateSemaphore(context.device, &semaphore, nullptr, &record.presentSemaphore),
                "create present semaphore"))
            return VK_ERROR_INITIALIZATION_FAILED;
    }
    return VK_SUCCESS;
}

// The format-dependent pipelines and the size-dependent targets after a new swapchain: the composition
// passes' targets now; the composed image of the display pass follows the swapchain's extent by itself
// at the next frame.
void RebuildTargets(VkResult result, const vk::WindowState& window, bool vsync) {
    // Also the way out for errors found before a swapchain exists: callers pass the failed result
    // in, and the rejected check ends in a throw.
    if (!vk::CheckResult(result, "recreate swapchain"))
        RecoveryFailed();
    // Both calls read the current presentation record, so its format and extent must already be
    // those of the new swapchain.
    if (!vk::CreatePassPipelines(vk::CurrentPresentation().surfaceFormat.format) ||
        !vk::ResizeCompositionTargets(vk::CurrentPresentation().extent))
        RecoveryFailed();
    vk::FrameState& frames = vk::Frames();
    // The device was drained before the new swapchain was created, so the work submitted until
    // then has finished and its serials can count as completed.
    frames.completedSerial = frames.submittedSerial;
    vk::RebuildState& state = vk::SwapchainRebuild();
    // Records the window size, not the swapchain extent, which may have been clamped or dictated
    // by the surface. It is written last, so a throw above leaves needsRebuild as it was.
    state.builtWidth = window.width;
    state.builtHeight = window.height;
    state.builtVsync = vsync;
    state.needsRebuild = false;
}

} // namespace

// Checks whether a rebuild is due, replaces a lost surface, queries what the surface offers,
// creates the swapchain and then rebuilds what depends on it. Conditions that may pass set
// needsRebuild and return, so a later call tries again; other failures throw.
void RecoverVulkanPresentation(bool vsync) {
    vk::Presentation& presentation = vk::CurrentPresentation();
    vk::DeviceContext& context = vk::Context();
    if (!context.device)
        return;
    const vk::WindowState window = vk::ReadWindowState(presentation.mainWindow);
    vk::RebuildState& state = vk::SwapchainRebuild();
    if (!vk::RebuildNeeded(window, state, vsync))
        return;
    // Must come before the capability query, which needs a usable surface.
    if (state.surfaceLost)
        ReplaceLostSurface(presentation, context);
    // The presentation window is the main window itself: there is no child window to fit.

    VkSurfaceCapabilitiesKHR capabilities{};
    VkResult result = vk::Entry().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
        context.physicalDevice, presentation.surface, &capabilities);
    VkSurfaceFormatKHR format{};
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D extent{};
    if (result == VK_SUCCESS) {
        if (!(capabilities.supportedUsageFlags & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)) {
            Log::Error("Vulkan: the surface cannot be used as a color attachment");
            RebuildTargets(VK_ERROR_FORMAT_NOT_SUPPORTED, window, vsync);
        }
        result = vk::ChooseSurfaceFormat(presentation, context, format);
    }
    // With vsync the query is skipped, as presentMode already holds FIFO.
    if (result == VK_SUCCESS && !vsync) {
        std::vector<VkPresentModeKHR> modes;
        result = QueryPresentModes(presentation, context, modes);
        presentMode = PickPresentMode(vsync, modes);
    }
    if (result == VK_SUCCESS) {
        extent = capabilities.currentExtent;
        // This width is Vulkan's marker for a surface that takes its size from the swapchain, so
        // the window size is used within the surface's limits. With limits of 1 to 4096, a width
        // of 5000 becomes 4096.
        if (extent.width == 0xFFFFFFFFu) {
            extent.width = std::clamp(window.width, capabilities.minImageExtent.width,
                                      capabilities.maxImageExtent.width);
            extent.height = std::clamp(window.height, capabilities.minImageExtent.height,
                                       capabilities.maxImageExtent.height);
        }
        // A swapchain cannot have a zero extent, which a minimized window can report. Returning
        // before the teardown keeps the present chain, if there is one, until a later call finds a
        // usable size.
        if (extent.width == 0 || extent.height == 0) {
            state.needsRebuild = true;
            return;
        }
        // One image above the minimum, so that acquiring is less likely to wait on the
        // presentation engine. A maximum of 0 means no limit: minimum 2 gives 3 images, but with a
        // maximum of 2 it gives 2.
        std::uint32_t imageCount = std::max(capabilities.minImageCount + 1, 2u);
        if (capabilities.maxImageCount != 0)
            imageCount = std::min(imageCount, capabilities.maxImageCount);
        const vk::DeviceTable& table = context.deviceTable;
        // The views, semaphores and swapchain destroyed below may still be in use by submitted
        // work, so the device has to be idle first.
        result = table.vkDeviceWaitIdle(context.device);
        if (result == VK_SUCCESS) {
            VkSwapchainCreateInfoKHR info{};
            info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
            info.surface = presentation.surface;
            info.minImageCount = imageCount;
            info.imageFormat = format.format;
            info.imageColorSpace = format.colorSpace;
            info.imageExtent = extent;
            info.imageArrayLayers = 1;
            info.imageUsage = vk::SwapchainImageUsage(capabilities.supportedUsageFlags);
            const std::uint32_t families[] = {context.graphicsFamily, context.presentFamily};
            // Concurrent sharing lets two different families use the images without ownership
            // transfers. Vulkan requires the listed families to be distinct, hence the exclusive
            // branch when they are equal.
            if (context.graphicsFamily != context.presentFamily) {
                info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
                info.queueFamilyIndexCount = 2;
                info.pQueueFamilyIndices = families;
            } else {
                info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
            }
            info.preTransform = capabilities.currentTransform;
            info.compositeAlpha = PickCompositeAlpha(capabilities.supportedCompositeAlpha);
            info.presentMode = presentMode;
            info.clipped = VK_TRUE;
            // Passing the old chain lets the driver reuse its resources. It is retired by the call
            // even if creation fails, so it could not go on acquiring images afterwards.
            info.oldSwapchain = presentation.swapchain;
            VkSwapchainKHR created = VK_NULL_HANDLE;
            result = table.vkCreateSwapchainKHR(context.device, &info, nullptr, &created);
            // The old chain goes whatever the result.
            DestroyImageRecords(presentation, context);
            if (presentation.swapchain)
                table.vkDestroySwapchainKHR(context.device, presentation.swapchain, nullptr);
            // On failure the record is left with no swapchain, no usage and an empty extent, so
            // nothing in it describes the destroyed chain.
            presentation.swapchain = result == VK_SUCCESS ? created : VK_NULL_HANDLE;
            presentation.imageUsage = result == VK_SUCCESS ? info.imageUsage : 0;
            if (result != VK_SUCCESS)
                presentation.extent = {};
        }
    }
    if (result != VK_SUCCESS) {
        // Makes the next call go through ReplaceLostSurface before it queries anything.
        if (result == VK_ERROR_SURFACE_LOST_KHR)
            state.surfaceLost = true;
        if (result == VK_ERROR_SURFACE_LOST_KHR || result == VK_NOT_READY ||
            result == VK_ERROR_OUT_OF_DATE_KHR) {
            state.needsRebuild = true;
            return;
        }
        RebuildTargets(result, window, vsync);
    }
    // Stored before MakeImageRecords and RebuildTargets run, since the image views, pipelines and
    // composition targets are made from these two fields.
    presentation.extent = extent;
    presentation.surfaceFormat = format;
    RebuildTargets(MakeImageRecords(presentation, context), window, vsync);
}

} // namespace Engine::Render
