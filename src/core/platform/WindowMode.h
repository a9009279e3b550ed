// Fullscreen handling of a window in the form the window code asks for: a window carries a fullscreen
// mode (an exact display mode, or none for borderless fullscreen on the desktop) and a fullscreen flag.
#pragma once

struct SDL_Window;

namespace Engine::Platform {

struct DisplayMode;

// Sets the exact mode used when the window enters fullscreen; null clears it, so that fullscreen
// becomes borderless at the desktop's resolution. Takes effect at once when the window is fullscreen.
bool SetWindowFullscreenMode(SDL_Window* window, const DisplayMode* mode);
// Enters fullscreen (exclusive when a fullscreen mode is set, else borderless) or leaves it.
bool SetWindowFullscreen(SDL_Window* window, bool fullscreen);
// Lets the window system finish pending changes to the window; false when that did not happen.
bool SyncWindow(SDL_Window* window);

} // namespace Engine::Platform
