/*
 * Puts an image into a window's SDL surface and then asks SDL to show it. An installed sink takes
 * the whole call before any window lookup. Otherwise the pixels go either through the copy loop
 * here, when the surface keeps colours as the image does, or through SDL's scaled blit, which also
 * converts. Both paths end in the same window update.
 */
#include "core/platform/WindowFramebuffer.h"

#include "core/platform/NativeHandles.h"

#include <SDL.h>

#include <cstring>
#include <utility>

namespace Engine::Platform {
namespace {

// Copies into a 32-bit surface whose red, green and blue lie where A8R8G8B8 keeps them.
void CopyStretched(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
                   SDL_Surface& surface) {
    // Both output sizes must be above zero, because they are divisors below; ShowInWindow deals
    // with empty surfaces before calling.
    const auto outWidth = static_cast<std::uint32_t>(surface.w);
    const auto outHeight = static_cast<std::uint32_t>(surface.h);
    auto* out = static_cast<std::uint8_t*>(surface.pixels);
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        // The row is picked by rounding down: from 480 rows to 1080, output row 541 reads 541 *
        // 480 / 1080 = 240. The product is taken in 64 bits so that it cannot wrap, and since y <
        // outHeight the result stays below height.
        const std::uint32_t* from = pixels + std::size_t{y * std::uint64_t{height} / outHeight} * width;
        auto* row =
            reinterpret_cast<std::uint32_t*>(out + std::size_t{y} * static_cast<std::size_t>(surface.pitch));
        // Equal widths need no column mapping, so whole rows are copied even when the heights
        // differ.
        if (outWidth == width) {
            std::memcpy(row, from, std::size_t{width} * 4);
            continue;
        }
        for (std::uint32_t x = 0; x < outWidth; ++x)
            row[x] = from[x * std::uint64_t{width} / outWidth];
    }
}

FramebufferSink& InstalledSink() {
    static FramebufferSink sink;
    return sink;
}

} // namespace

FramebufferSink ReplaceFramebufferSinkForTesting(FramebufferSink sink) {
    // The moved-from function has an unspecified value, so it is assigned anew at once.
    FramebufferSink previous = std::move(InstalledSink());
    InstalledSink() = std::move(sink);
    return previous;
}

FramebufferResult ShowInWindow(void* nativeWindow, const std::uint32_t* pixels, std::uint32_t width,
                               std::uint32_t height) {
    if (const FramebufferSink& sink = InstalledSink())
        return sink(nativeWindow, pixels, width, height);
    SDL_Window* window = WindowOfNativeHandle(nativeWindow);
    if (!window)
        return FramebufferResult::NoWindow;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface)
        return FramebufferResult::Refused;
    // With no source or target pixels there is nothing to scale; the surface is still presented as
    // it stands.
    if (surface->w <= 0 || surface->h <= 0 || width == 0 || height == 0)
        return SDL_UpdateWindowSurface(window) == 0 ? FramebufferResult::Shown : FramebufferResult::Refused;
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        // Some surfaces allow access to their pixels only while locked, and the lock must be
        // released before the window update.
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
            return FramebufferResult::Refused;
        CopyStretched(pixels, width, height, *surface);
        if (SDL_MUSTLOCK(surface))
            SDL_UnlockSurface(surface);
    } else {
        // Another framebuffer format: SDL converts while it stretches.
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(pixels), static_cast<int>(width), static_cast<int>(height), 32,
            static_cast<int>(width * 4), SDL_PIXELFORMAT_ARGB8888);
        // The image borrows the caller's pixels, so freeing it later leaves them alone.
        if (!image)
            return FramebufferResult::Refused;
        // A surface with alpha blends by default; without this the image's alpha would mix it with
        // the old window contents.
        SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
        const int copied = SDL_BlitScaled(image, nullptr, surface, nullptr);
        SDL_FreeSurface(image);
        if (copied != 0)
            return FramebufferResult::Refused;
    }
    return SDL_UpdateWindowSurface(window) == 0 ? FramebufferResult::Shown : FramebufferResult::Refused;
}

} // namespace Engine::Platform
