// Shows an image in a window through SDL's software framebuffer of the window (SDL_GetWindowSurface and
// SDL_UpdateWindowSurface; SDL's framebuffer acceleration is switched off when SDL starts, so that no
// renderer of SDL's takes the window). This is how our Direct3D 9 device presents its back buffer. The
// image is stretched to the window's size by the nearest pixel.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Platform {

enum class FramebufferResult : std::uint8_t {
    Shown,
    NoWindow, // the handle names no window of ours (or SDL's video is not running): nothing is shown
    Refused,  // SDL gave no framebuffer or did not update the window (LastError holds why)
};

// pixels: width x height A8R8G8B8 values, rows top first without padding.
FramebufferResult ShowInWindow(void* nativeWindow, const std::uint32_t* pixels, std::uint32_t width,
                               std::uint32_t height);

// Tests replace where ShowInWindow puts the image (to make a window refuse it); an empty function means
// SDL's window framebuffer. Returns the one it replaces.
using FramebufferSink = std::function<FramebufferResult(void* nativeWindow, const std::uint32_t* pixels,
                                                        std::uint32_t width, std::uint32_t height)>;
FramebufferSink ReplaceFramebufferSinkForTesting(FramebufferSink sink);

} // namespace Engine::Platform
