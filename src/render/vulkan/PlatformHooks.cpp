/*
 * Keeps one pointer to the window-system hooks in force and hands them out by reference. It starts
 * at the SDL table, and a null replacement leads back there, so the pointer is never null.
 */
#include "render/vulkan/PlatformHooks.h"

#include "core/platform/Sdl.h"
#include "core/platform/VulkanLibrary.h"

namespace Engine::Render::Vulkan {
namespace {

const PlatformHooks sdlHooks{
    .loadLibrary = Engine::Platform::LoadVulkanLibrary,
    .unloadLibrary = Engine::Platform::UnloadVulkanLibrary,
    .instanceProcAddress = Engine::Platform::VulkanInstanceProcAddress,
    .instanceExtensions = Engine::Platform::VulkanInstanceExtensions,
    .windowSupportsVulkan = Engine::Platform::WindowSupportsVulkan,
    .createSurface = Engine::Platform::CreateVulkanSurface,
    .windowMinimized = Engine::Platform::WindowMinimized,
    .drawableSize = Engine::Platform::VulkanDrawableSize,
    .lastError = Engine::Platform::LastError,
};

const PlatformHooks* current = &sdlHooks;

} // namespace

const PlatformHooks& Platform() {
    return *current;
}

const PlatformHooks* SetPlatformHooks(const PlatformHooks* hooks) {
    const PlatformHooks* previous = current;
    // Only the address is kept, so a replacement table must outlive its time in force.
    current = hooks ? hooks : &sdlHooks;
    return previous;
}

} // namespace Engine::Render::Vulkan
