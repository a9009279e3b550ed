// What the backend asks of the window system, as one replaceable set of functions: SDL's Vulkan
// helpers in the program, a fake Vulkan kit in tests. The instance-procedure address handed out here
// resolves every entry point the loader fills.
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <vector>

struct SDL_Window;

namespace Engine::Render::Vulkan {

struct PlatformHooks {
    bool (*loadLibrary)() = nullptr;
    void (*unloadLibrary)() = nullptr;
    PFN_vkGetInstanceProcAddr (*instanceProcAddress)() = nullptr;
    bool (*instanceExtensions)(std::vector<const char*>& names) = nullptr;
    bool (*windowSupportsVulkan)(SDL_Window* window) = nullptr;
    bool (*createSurface)(SDL_Window* window, VkInstance instance, VkSurfaceKHR& surface) = nullptr;
    bool (*windowMinimized)(SDL_Window* window) = nullptr;
    // The window's size in pixels; false when it cannot be read or is not positive.
    bool (*drawableSize)(SDL_Window* window, int& width, int& height) = nullptr;
    // The window system's text for its last failure; never null.
    const char* (*lastError)() = nullptr;
};

// The hooks in force: SDL's unless a test replaced them.
const PlatformHooks& Platform();
// Replaces the hooks; null puts SDL's back. Returns the hooks that were in force.
const PlatformHooks* SetPlatformHooks(const PlatformHooks* hooks);

} // namespace Engine::Render::Vulkan
