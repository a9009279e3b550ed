/*
 * Keeps the single presentation record and rebuild state that the backend shares, and fills or
 * judges them. Surface creation comes first, because the format query needs the surface it stores.
 * The rebuild test then compares the window's present state with what the last rebuild was made
 * for; it only reads, so clearing the flags and storing the new size is left to the callers.
 */
#include "render/vulkan/Presentation.h"

#include "core/Log.h"
#include "core/platform/VulkanLibrary.h"
#include "render/vulkan/PlatformHooks.h"

namespace Engine::Render::Vulkan {

Presentation& CurrentPresentation() {
    static Presentation presentation;
    return presentation;
}

RebuildState& SwapchainRebuild() {
    static RebuildState state;
    return state;
}

bool CreatePresentationSurface(Presentation& presentation, DeviceContext& context, SDL_Window* mainWindow) {
    if (!mainWindow) {
        Log::Error("Vulkan: the SDL window is unavailable");
        return false;
    }
    // Stored before the checks, so SwapchainNeedsRebuild can read the window even when no surface
    // is made.
    presentation.mainWindow = mainWindow;
    const PlatformHooks& platform = Platform();
    if (!platform.windowSupportsVulkan(mainWindow)) {
        Log::Error(Log::Format("Vulkan: cannot create SDL presentation window: %s",
                               "the main window was not created for Vulkan"));
        return false;
    }
    presentation.presentationWindow = mainWindow;
    // Held in a local until creation succeeds, so a failure leaves the record's surface as it was.
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!platform.createSurface(mainWindow, context.instance, surface) || !surface) {
        Log::Error(Log::Format("Vulkan: cannot create SDL surface: %s", platform.lastError()));
        return false;
    }
    presentation.surface = surface;
    return true;
}

VkSurfaceFormatKHR PickSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats) {
    for (const VkSurfaceFormatKHR& format : formats)
        if (format.format == VK_FORMAT_B8G8R8A8_UNORM &&
            format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return format;
    VkSurfaceFormatKHR chosen = formats.front();
    // Only the format is replaced; the entry's own colour space is kept.
    if (chosen.format == VK_FORMAT_UNDEFINED)
        chosen.format = VK_FORMAT_B8G8R8A8_UNORM;
    return chosen;
}

VkImageUsageFlags SwapchainImageUsage(VkImageUsageFlags supported) {
    return VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (supported & VK_IMAGE_USAGE_TRANSFER_DST_BIT);
}

VkResult ChooseSurfaceFormat(const Presentation& presentation, const DeviceContext& context,
                             VkSurfaceFormatKHR& chosen) {
    const auto query = Entry().vkGetPhysicalDeviceSurfaceFormatsKHR;
    std::uint32_t count = 0;
    VkResult result = query(context.physicalDevice, presentation.surface, &count, nullptr);
    if (result != VK_SUCCESS)
        return result;
    std::vector<VkSurfaceFormatKHR> formats(count);
    // The first call gave the count, this one fills the list. If the list grew in between,
    // VK_INCOMPLETE comes back and is returned like a failure.
    if (count > 0)
        result = query(context.physicalDevice, presentation.surface, &count, formats.data());
    if (result != VK_SUCCESS)
        return result;
    if (count == 0)
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    // The second call may write fewer entries and lower the count; the unwritten tail must not be
    // picked from.
    formats.resize(count);
    chosen = PickSurfaceFormat(formats);
    return VK_SUCCESS;
}

bool RebuildNeeded(const WindowState& window, const RebuildState& state, bool vsync) {
    if (!window.exists || window.minimized || !window.sizeKnown || window.width == 0 || window.height == 0)
        return false;
    // Built at 1280 x 720, a window now 1920 x 1080 gives true; one minimised and restored at 1280
    // x 720 gives false unless a flag or vsync changed.
    return state.surfaceLost || state.needsRebuild || window.width != state.builtWidth ||
           window.height != state.builtHeight || vsync != state.builtVsync;
}

WindowState ReadWindowState(SDL_Window* window) {
    WindowState state;
    state.exists = window != nullptr;
    if (!window)
        return state;
    state.minimized = Platform().windowMinimized(window);
    int width = 0;
    int height = 0;
    state.sizeKnown = Platform().drawableSize(window, width, height);
    if (state.sizeKnown) {
        state.width = static_cast<std::uint32_t>(width);
        state.height = static_cast<std::uint32_t>(height);
    }
    return state;
}

bool SwapchainNeedsRebuild(bool vsync) {
    return RebuildNeeded(ReadWindowState(CurrentPresentation().mainWindow), SwapchainRebuild(), vsync);
}

} // namespace Engine::Render::Vulkan
