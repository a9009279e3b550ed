#include "core/WindowFocus.h"

#include "core/Window.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

const bool* focusForTesting = nullptr;

} // namespace

bool MainWindowHasInputFocus() {
    SDL_Window* window = MainWindow();
    if (!window)
        return false;
    if (focusForTesting)
        return *focusForTesting;
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Keeps the pointer, not the value, so the bool must outlive its use.
void SetMainWindowFocusForTesting(const bool* focus) {
    focusForTesting = focus;
}

} // namespace Engine::Platform
