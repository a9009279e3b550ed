// The Vulkan backend as the renderer front end and the shell see it: bring-up and teardown.
#pragma once

struct SDL_Window;

namespace Engine::Render::Vulkan {

// Brings the backend up on the main window: instance, presentation surface, adapter and device, the
// allocator's memory properties and the pipeline cache from "cache/vulkan". False, with one error line,
// leaves a partly built backend that Shutdown tears down.
bool Initialize(SDL_Window* mainWindow);
// Tears the backend down to its empty state from any state (running, partly built or empty): waits for
// the device, saves and destroys the pipeline cache, frees device memory (warning about ranges still
// held), destroys the swapchain objects, surface, device and instance, and unloads the loader.
void Shutdown();

} // namespace Engine::Render::Vulkan
