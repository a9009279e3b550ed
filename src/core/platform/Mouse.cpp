/*
 * Thin wrappers over SDL2's mouse and cursor calls that widen its integer coordinates to float.
 * The two state readers first consult a replaceable source, and while one is set they do not touch
 * SDL at all.
 */
#include "core/platform/Mouse.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

RelativeMouseSource relativeMouseSource = nullptr;
MouseStateSource mouseStateSource = nullptr;

} // namespace

bool SetRelativeMouseMode(SDL_Window* window, bool enabled) {
    if (!window) {
        SDL_SetError("Invalid window");
        return false;
    }
    // SDL2 keeps one relative mode that applies to the window with the mouse focus.
    return SDL_SetRelativeMouseMode(enabled ? SDL_TRUE : SDL_FALSE) == 0;
}

bool RelativeMouseMode(SDL_Window* window) {
    // The window is only tested for null; the answer is the same for any other window.
    return window && SDL_GetRelativeMouseMode() == SDL_TRUE;
}

std::uint32_t GetRelativeMouseState(float& x, float& y) {
    if (relativeMouseSource)
        return relativeMouseSource(x, y);
    int dx = 0;
    int dy = 0;
    // Reading resets SDL's accumulated motion, so two callers in one frame would split the
    // movement between them.
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
    return buttons;
}

void SetRelativeMouseSourceForTesting(RelativeMouseSource source) {
    relativeMouseSource = source;
}

void SetMouseStateSourceForTesting(MouseStateSource source) {
    mouseStateSource = source;
}

std::uint32_t GetMouseState(float& x, float& y) {
    if (mouseStateSource)
        return mouseStateSource(x, y);
    int px = 0;
    int py = 0;
    const Uint32 buttons = SDL_GetMouseState(&px, &py);
    x = static_cast<float>(px);
    y = static_cast<float>(py);
    return buttons;
}

bool CursorVisible() {
    // SDL_QUERY reports the state without changing it.
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

bool ChangeCursorVisibility(bool visible) {
    // SDL returns the resulting state, 0 or 1, on success and a negative number on failure, so
    // hiding the cursor with result 0 still counts as success.
    return SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE) >= 0;
}

void RefreshCursor() {
    SDL_SetCursor(nullptr);
}

} // namespace Engine::Platform
