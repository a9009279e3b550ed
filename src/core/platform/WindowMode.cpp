#include "core/platform/WindowMode.h"

#include "core/platform/Displays.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

// SDL2 chooses between exclusive and desktop fullscreen when fullscreen is entered, not through the
// window's mode; the choice is kept on the window: this key holds a non-null value while an exact
// mode is set.
constexpr const char* ExclusiveKey = "karnwick.fullscreen.exclusive";
int exclusiveTag = 1;

Uint32 FullscreenFlag(SDL_Window* window) {
    return SDL_GetWindowData(window, ExclusiveKey) ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

bool IsFullscreen(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

} // namespace

bool SetWindowFullscreenMode(SDL_Window* window, const DisplayMode* mode) {
    if (!window) {
        SDL_SetError("Invalid window");
        return false;
    }
    if (mode) {
        SDL_DisplayMode sdl{};
        sdl.format = mode->pixelFormat;
        sdl.w = mode->width;
        sdl.h = mode->height;
        sdl.refresh_rate = mode->refreshRate;
        if (SDL_SetWindowDisplayMode(window, &sdl) != 0)
            return false;
        SDL_SetWindowData(window, ExclusiveKey, &exclusiveTag);
    } else {
        if (SDL_SetWindowDisplayMode(window, nullptr) != 0)
            return false;
        SDL_SetWindowData(window, ExclusiveKey, nullptr);
    }
    // A fullscreen window changes over to the new kind of fullscreen at once.
    if (IsFullscreen(window) && SDL_SetWindowFullscreen(window, FullscreenFlag(window)) != 0)
        return false;
    return true;
}

bool SetWindowFullscreen(SDL_Window* window, bool fullscreen) {
    if (!window) {
        SDL_SetError("Invalid window");
        return false;
    }
    return SDL_SetWindowFullscreen(window, fullscreen ? FullscreenFlag(window) : 0) == 0;
}

bool SyncWindow(SDL_Window* window) {
    if (!window) {
        SDL_SetError("Invalid window");
        return false;
    }
    // SDL2's backends finish a mode change, move or resize inside the call that asks for it; what is
    // left is the window system's notifications, which are taken into SDL's queue here.
    SDL_PumpEvents();
    return true;
}

} // namespace Engine::Platform
