// The presentation window and its surface, the swapchain's surface format, and whether the swapchain
// must be rebuilt before the next frame. The swapchain itself is built by the renderer front end from
// this record.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <span>
#include <vector>

struct SDL_Window;

namespace Engine::Render::Vulkan {

struct PresentationImage {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSemaphore presentSemaphore = VK_NULL_HANDLE; // signalled by the frame's submission, waited by present
};

struct Presentation {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkExtent2D extent{};
    VkSurfaceFormatKHR surfaceFormat{};
    VkImageUsageFlags imageUsage = 0; // of the swapchain's images
    std::vector<PresentationImage> images;
    SDL_Window* mainWindow = nullptr;
    // The window that owns the surface. SDL2 has no child windows, so this is always the main window,
    // which must have been created for Vulkan.
    SDL_Window* presentationWindow = nullptr;
};

// What the last swapchain rebuild was made for, and what forces the next one.
struct RebuildState {
    bool needsRebuild = false; // set after Initialize and by out-of-date, suboptimal or lost results
    bool surfaceLost = false;  // the surface must be recreated before the swapchain
    std::uint32_t builtWidth = 0;
    std::uint32_t builtHeight = 0;
    bool builtVsync = false;
};

// The backend's presentation record and rebuild state.
Presentation& CurrentPresentation();
RebuildState& SwapchainRebuild();

// Takes the main window as the presentation window and creates the surface on it. Logs one error line
// on failure.
bool CreatePresentationSurface(Presentation& presentation, DeviceContext& context, SDL_Window* mainWindow);

// The swapchain format among the surface's formats: B8G8R8A8 UNORM with sRGB non-linear colour space
// when offered, otherwise the first entry (UNDEFINED read as B8G8R8A8 UNORM). The list must not be empty.
VkSurfaceFormatKHR PickSurfaceFormat(std::span<const VkSurfaceFormatKHR> formats);
// Queries the surface's formats and picks one: VK_SUCCESS, the failing query's result, or
// VK_ERROR_FORMAT_NOT_SUPPORTED when the surface reports none.
VkResult ChooseSurfaceFormat(const Presentation& presentation, const DeviceContext& context,
                             VkSurfaceFormatKHR& chosen);

// The usage the swapchain's images are made with: colour attachment, and transfer target when the
// surface allows it (the display pass then copies an uncalibrated picture instead of drawing it).
VkImageUsageFlags SwapchainImageUsage(VkImageUsageFlags supported);

// The state of the main window the rebuild test looks at.
struct WindowState {
    bool exists = false;
    bool minimized = false;
    bool sizeKnown = false; // the pixel size could be read and is positive
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// False when nothing can be built (no window, minimised, no usable size); otherwise true when the
// surface was lost, a rebuild was asked for, or the size or vsync differ from the last rebuild.
bool RebuildNeeded(const WindowState& window, const RebuildState& state, bool vsync);
WindowState ReadWindowState(SDL_Window* window);
bool SwapchainNeedsRebuild(bool vsync);

} // namespace Engine::Render::Vulkan
