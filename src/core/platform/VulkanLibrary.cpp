/*
 * Wraps SDL's Vulkan calls, turning their differing success values into plain bools. Nothing is
 * stored here: the loaded library belongs to SDL, and the caller holds the surface and the name
 * list.
 */
#include "core/platform/VulkanLibrary.h"

#include <SDL.h>
#include <SDL_vulkan.h>

namespace Engine::Platform {

bool LoadVulkanLibrary() {
    return SDL_Vulkan_LoadLibrary(nullptr) == 0;
}

void UnloadVulkanLibrary() {
    SDL_Vulkan_UnloadLibrary();
}

PFN_vkGetInstanceProcAddr VulkanInstanceProcAddress() {
    return reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
}

bool VulkanInstanceExtensions(std::vector<const char*>& names) {
    names.clear();
    unsigned int count = 0;
    // With no array, SDL reports just the count, which sizes the list for the second call.
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr))
        return false;
    names.resize(count);
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data())) {
        names.clear();
        return false;
    }
    // The second call writes back how many names it filled in, so the list is cut to that.
    names.resize(count);
    return true;
}

bool WindowSupportsVulkan(SDL_Window* window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_VULKAN) != 0;
}

bool CreateVulkanSurface(SDL_Window* window, VkInstance instance, VkSurfaceKHR& surface) {
    // Cleared first, so that a failure leaves no stale handle behind.
    surface = VK_NULL_HANDLE;
    return SDL_Vulkan_CreateSurface(window, instance, &surface) == SDL_TRUE;
}

bool VulkanDrawableSize(SDL_Window* window, int& width, int& height) {
    // Both sizes are zeroed before the window check, so a null window yields 0 x 0 and false.
    width = height = 0;
    if (!window)
        return false;
    SDL_Vulkan_GetDrawableSize(window, &width, &height);
    return width > 0 && height > 0;
}

bool WindowMinimized(SDL_Window* window) {
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

} // namespace Engine::Platform
