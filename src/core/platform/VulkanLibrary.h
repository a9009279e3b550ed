// SDL's Vulkan helpers behind the platform layer: loading the Vulkan library, its instance-procedure
// address, the instance extensions that window surfaces need, and surfaces on SDL windows.
#pragma once

// The Vulkan library is never linked: its headers declare no functions to call directly.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <vector>

struct SDL_Window;

namespace Engine::Platform {

// SDL loads the system's Vulkan library (no path); false when it cannot (LastError says why).
bool LoadVulkanLibrary();
void UnloadVulkanLibrary();
// The loader's vkGetInstanceProcAddr; null when no library is loaded.
PFN_vkGetInstanceProcAddr VulkanInstanceProcAddress();
// The instance extensions SDL needs for window surfaces; false when SDL cannot tell.
bool VulkanInstanceExtensions(std::vector<const char*>& names);
// True when the window was created for Vulkan (it can own a surface).
bool WindowSupportsVulkan(SDL_Window* window);
// A surface on the window; false when SDL fails.
bool CreateVulkanSurface(SDL_Window* window, VkInstance instance, VkSurfaceKHR& surface);
// The size in pixels that a swapchain on the window would have; false when SDL reports 0 or less.
bool VulkanDrawableSize(SDL_Window* window, int& width, int& height);
bool WindowMinimized(SDL_Window* window);

} // namespace Engine::Platform
