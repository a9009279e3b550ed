// The Vulkan backend as the renderer front end and the shell see it: bring-up and teardown.
#pragma once

struct SDL_Window;

namespace Engine::Render::Vulkan {

// Brings the backend up on the main window: instance, presentation surface, adapter and device, the
// allocator's memory properties, the pipeline cache from "cache/vulkan", the frame slots and warm-up
// objects, the scene texture cache, and the pass pipelines for the surface's format. False, with one
// error line, leaves a partly built backend that Shutdown tears down. Frames: RenderFrame (Frame.h).
bool Initialize(SDL_Window* mainWindow);
// Tears the backend down to its empty state from any state (running, partly built or empty): waits for
// the device, delivers pending screenshots, destroys the passes and frame slots, saves and destroys the
// pipeline cache, frees device memory (warning about ranges still held), destroys the swapchain objects,
// surface, device and instance, unloads the loader and empties the UI and scene frames.
void Shutdown();

} // namespace Engine::Render::Vulkan
