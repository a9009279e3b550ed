// All SDL window calls of the shell are here. SDL2 stands in for SDL3's window API: display ids are
// SDL2's display index + 1, exclusive fullscreen is SDL_WINDOW_FULLSCREEN with a display mode, and
// borderless fullscreen is SDL_WINDOW_FULLSCREEN_DESKTOP.
#include "core/Window.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

bool Fail(const char* message) {
    Log::Error(std::string(message) + SDL_GetError());
    return false;
}

bool FailOnDisplay(const char* format, std::uint32_t display) {
    Log::ErrorFormattedU32Text(format, display, SDL_GetError());
    return false;
}

// SDL3 waits for the window system here; SDL2 applies most changes synchronously, so handing the
// pending window events to SDL is what is left to do.
bool SyncWindow(SDL_Window*) {
    SDL_PumpEvents();
    return true;
}

bool IsFullscreen(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

std::uint32_t DisplayOfWindow(SDL_Window* window) {
    const int index = SDL_GetWindowDisplayIndex(window);
    return index < 0 ? 0 : static_cast<std::uint32_t>(index) + 1;
}

// SDL2 takes a window fullscreen on the display it stands on, so a fullscreen window on another display
// leaves fullscreen before it moves there.
bool MoveToDisplay(SDL_Window* window, std::uint32_t display, int position, const char* moveFailure) {
    if (IsFullscreen(window) && DisplayOfWindow(window) != display) {
        if (SDL_SetWindowFullscreen(window, 0) != 0)
            return Fail("platform: failed to leave SDL fullscreen mode: ");
        SyncWindow(window);
    }
    SDL_SetWindowPosition(window, position, position);
    if (SDL_GetWindowDisplayIndex(window) < 0)
        return FailOnDisplay(moveFailure, display);
    return true;
}

bool ApplyWindowed(SDL_Window* window, std::uint32_t display, int position, std::int32_t w, std::int32_t h) {
    if (IsFullscreen(window)) {
        if (SDL_SetWindowFullscreen(window, 0) != 0)
            return Fail("platform: failed to leave SDL fullscreen mode: ");
        if (!SyncWindow(window))
            return Fail("platform: timed out leaving SDL fullscreen mode: ");
    }
    if (SDL_SetWindowDisplayMode(window, nullptr) != 0)
        return Fail("platform: failed to clear the SDL fullscreen mode: ");
    SDL_SetWindowPosition(window, position, position);
    if (!SyncWindow(window))
        return FailOnDisplay("platform: timed out moving SDL window to display %u: %s", display);
    SDL_SetWindowSize(window, w, h);
    SDL_SetWindowPosition(window, position, position);
    return true;
}

bool ApplyExclusive(SDL_Window* window, std::uint32_t display, int position, std::int32_t w, std::int32_t h) {
    const int index = static_cast<int>(display) - 1;
    SDL_DisplayMode wanted{};
    wanted.w = w;
    wanted.h = h;
    SDL_DisplayMode closest{};
    if (!SDL_GetClosestDisplayMode(index, &wanted, &closest)) {
        Log::Error(Log::Format("platform: failed to find SDL fullscreen mode %dx%d on display %u: %s", w, h,
                               display, SDL_GetError()));
        return false;
    }
    if (closest.w != w || closest.h != h) {
        Log::Error(
            Log::Format("platform: SDL display %u has no exact fullscreen mode for %dx%d", display, w, h));
        return false;
    }
    if (SDL_SetWindowDisplayMode(window, &closest) != 0)
        return Fail("platform: failed to set the SDL fullscreen mode: ");
    if (!MoveToDisplay(window, display, position, "platform: failed to move SDL window to display %u: %s"))
        return false;
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0)
        return Fail("platform: failed to enter SDL fullscreen mode: ");
    return true;
}

bool ApplyBorderless(SDL_Window* window, std::uint32_t display, int position) {
    if (SDL_SetWindowDisplayMode(window, nullptr) != 0)
        return Fail("platform: failed to select SDL borderless fullscreen: ");
    if (!MoveToDisplay(window, display, position,
                       "platform: failed to move SDL borderless window to display %u: %s"))
        return false;
    if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return Fail("platform: failed to enter SDL fullscreen mode: ");
    return true;
}

} // namespace

bool InitializeSdl() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
        return Fail("platform: failed to initialize SDL: ");
    return true;
}

SDL_Window* MainWindow() {
    return Core::App().mainWindow;
}

std::string MainWindowTitle(int gameIndex) {
    return std::string("Orvandel: ") + Core::TitleOfGame(gameIndex);
}

bool CreateMainWindow() {
    if (MainWindow())
        return false;
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    const std::int32_t width = video.width;
    const std::int32_t height = video.height;
    SetCursorVisible(false);
    const std::string title = MainWindowTitle(Core::CurrentGame());
    const Uint32 flags =
        (video.displayMode == 1 || video.displayMode == 2) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, flags);
    if (!window)
        return Fail("platform: failed to create SDL window: ");
    Core::App().mainWindow = window;
    return ApplyDisplayMode(width, height);
}

bool ApplyDisplayMode(std::int32_t width, std::int32_t height) {
    SDL_Window* window = MainWindow();
    if (!window || width <= 0 || height <= 0)
        return false;
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    const std::uint32_t display = video.displayId;
    if (!Config::FindDisplay(display)) {
        Log::ErrorFormattedU32("platform: configured SDL display %u is not available", display);
        return false;
    }
    const int position = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display - 1));
    bool applied = false;
    switch (video.displayMode) {
    case 0:
        applied = ApplyWindowed(window, display, position, width, height);
        break;
    case 1:
        applied = ApplyExclusive(window, display, position, width, height);
        break;
    default:
        applied = ApplyBorderless(window, display, position);
        break;
    }
    if (!applied)
        return false;
    if (!SyncWindow(window))
        return Fail("platform: timed out applying the SDL video mode: ");
    SetCursorVisible(SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE);

    const std::uint32_t actual = DisplayOfWindow(window);
    if (actual != display) {
        Log::Error(Log::Format("platform: SDL placed the window on display %u instead of display %u", actual,
                               display));
        return false;
    }
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return Fail("platform: failed to query the SDL window pixel size: ");
    if (pixelWidth == width && pixelHeight == height)
        return true;
    Log::Error(Log::Format("platform: SDL applied %dx%d instead of requested %dx%d", pixelWidth, pixelHeight,
                           width, height));
    return false;
}

void SetCursorVisible(bool visible) {
    const bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (shown != visible && SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE) < 0) {
        Fail("platform: failed to change SDL cursor visibility: ");
        return;
    }
    // Redraws the current cursor.
    SDL_SetCursor(nullptr);
}

void DestroyMainWindow() {
    if (SDL_Window* window = MainWindow()) {
        SDL_DestroyWindow(window);
        Core::App().mainWindow = nullptr;
    }
}

void QuitSdl() {
    SDL_Quit();
}

} // namespace Engine::Platform
