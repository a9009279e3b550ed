// The main window. Displays, fullscreen modes, the cursor and SDL's start and stop go through the
// platform layer; creating, moving, resizing and measuring the window are the few SDL calls made here.
#include "core/Window.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "core/platform/Displays.h"
#include "core/platform/Mouse.h"
#include "core/platform/Sdl.h"
#include "core/platform/WindowMode.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

// The message should end in a separator, since SDL's error text is appended directly. The constant
// false lets callers log and leave in one statement.
bool Fail(const char* message) {
    Log::Error(std::string(message) + LastError());
    return false;
}

// The format must take the display number first and the error text second.
bool FailOnDisplay(const char* format, DisplayId display) {
    Log::ErrorFormattedU32Text(format, display, LastError());
    return false;
}

// SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit too, so both exclusive and borderless fullscreen
// count.
bool IsFullscreen(SDL_Window* window) {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// SDL2 takes a window fullscreen on the display it stands on (SDL3's fullscreen mode names its display),
// so the window moves there first, leaving fullscreen when it is fullscreen on another display.
bool MoveToDisplay(SDL_Window* window, DisplayId display, int position, const char* moveFailure) {
    if (IsFullscreen(window) && DisplayForWindow(window) != display) {
        if (!SetWindowFullscreen(window, false))
            return Fail("platform: failed to leave SDL fullscreen mode: ");
        // The switch out of fullscreen must have finished before the window is positioned for the
        // other display.
        if (!SyncWindow(window))
            return Fail("platform: timed out leaving SDL fullscreen mode: ");
    }
    // One value serves for x and y because it comes from CenteredOnDisplay, which names the
    // display along with the centring.
    SDL_SetWindowPosition(window, position, position);
    // This catches only a window that stands on no known display. Whether it reached the right one
    // is checked at the end of ApplyDisplayMode.
    if (DisplayForWindow(window) == 0)
        return FailOnDisplay(moveFailure, display);
    return true;
}

// Leaves fullscreen first, since the position and size set afterwards are meant for the ordinary
// window. Each failed step returns at once and leaves the earlier steps in effect.
bool ApplyWindowed(SDL_Window* window, DisplayId display, int position, std::int32_t w, std::int32_t h) {
    if (IsFullscreen(window)) {
        if (!SetWindowFullscreen(window, false))
            return Fail("platform: failed to leave SDL fullscreen mode: ");
        if (!SyncWindow(window))
            return Fail("platform: timed out leaving SDL fullscreen mode: ");
    }
    if (!SetWindowFullscreenMode(window, nullptr))
        return Fail("platform: failed to clear the SDL fullscreen mode: ");
    SDL_SetWindowPosition(window, position, position);
    if (!SyncWindow(window))
        return FailOnDisplay("platform: timed out moving SDL window to display %u: %s", display);
    SDL_SetWindowSize(window, w, h);
    // The first centring used the old size, so the window is centred again. On a 1920x1080 display
    // an 800x600 window sits at 560,240, but once it is 1280x720 it belongs at 320,180.
    SDL_SetWindowPosition(window, position, position);
    return true;
}

// Chooses and sets the mode before moving the window and entering fullscreen, so that the switch
// happens once, on the right display and with the right mode.
bool ApplyExclusive(SDL_Window* window, DisplayId display, int position, std::int32_t w, std::int32_t h) {
    DisplayMode closest;
    if (!GetClosestFullscreenMode(display, w, h, 0, closest)) {
        Log::Error(Log::Format("platform: failed to find SDL fullscreen mode %dx%d on display %u: %s", w, h,
                               display, LastError()));
        return false;
    }
    // The closest mode may differ from the request: if 1366x768 were answered with 1920x1080, the
    // call fails here before the window has been touched.
    if (closest.width != w || closest.height != h) {
        Log::Error(
            Log::Format("platform: SDL display %u has no exact fullscreen mode for %dx%d", display, w, h));
        return false;
    }
    if (!SetWindowFullscreenMode(window, &closest))
        return Fail("platform: failed to set the SDL fullscreen mode: ");
    if (!MoveToDisplay(window, display, position, "platform: failed to move SDL window to display %u: %s"))
        return false;
    if (!SetWindowFullscreen(window, true))
        return Fail("platform: failed to enter SDL fullscreen mode: ");
    return true;
}

// Takes no size, because borderless fullscreen covers the desktop. The size check in
// ApplyDisplayMode then compares the desktop's size with the requested one.
bool ApplyBorderless(SDL_Window* window, DisplayId display, int position) {
    // Clears a mode left by an earlier exclusive setting, which would otherwise be used on
    // entering fullscreen.
    if (!SetWindowFullscreenMode(window, nullptr))
        return Fail("platform: failed to select SDL borderless fullscreen: ");
    if (!MoveToDisplay(window, display, position,
                       "platform: failed to move SDL borderless window to display %u: %s"))
        return false;
    if (!SetWindowFullscreen(window, true))
        return Fail("platform: failed to enter SDL fullscreen mode: ");
    return true;
}

} // namespace

bool InitializeSdl() {
    if (!InitializeSubsystems())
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
    // Done before the window exists, so the cursor is already hidden when it appears.
    SetCursorVisible(false);
    const std::string title = MainWindowTitle(Core::CurrentGame());
    // Fullscreen without a fullscreen mode: borderless on the desktop until the mode is applied.
    const Uint32 flags =
        (video.displayMode == 1 || video.displayMode == 2) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    // The window is made for Vulkan so that the Vulkan backend presents into it (SDL2 has no child
    // windows to lay over it). A video driver without Vulkan, or a system without the Vulkan library,
    // refuses that; the window is then made without it and only Direct3D 9 can draw into it.
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, flags | SDL_WINDOW_VULKAN);
    if (!window) {
        Log::Write(Log::Info, std::string("platform: SDL window created without Vulkan: ") + LastError());
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, flags);
    }
    if (!window)
        return Fail("platform: failed to create SDL window: ");
    // Must be stored before the next call, because ApplyDisplayMode finds the window through
    // MainWindow.
    Core::App().mainWindow = window;
    return ApplyDisplayMode(width, height);
}

// Runs the step for the configured mode, waits for it to settle, then measures what SDL really
// did. A false result after the switch does not undo it: the window stays as SDL left it.
bool ApplyDisplayMode(std::int32_t width, std::int32_t height) {
    SDL_Window* window = MainWindow();
    if (!window || width <= 0 || height <= 0)
        return false;
    const Config::VideoSettings& video = Config::CurrentSettings().video;
    const DisplayId display = video.displayId;
    // A configured display may have been unplugged, so it is looked up before a position is
    // derived from it.
    if (!Config::FindDisplay(display)) {
        Log::ErrorFormattedU32("platform: configured SDL display %u is not available", display);
        return false;
    }
    const int position = CenteredOnDisplay(display);
    bool applied = false;
    switch (video.displayMode) {
    case 0:
        applied = ApplyWindowed(window, display, position, width, height);
        break;
    case 1:
        applied = ApplyExclusive(window, display, position, width, height);
        break;
    // Takes mode 2 and every value other than 0 and 1.
    default:
        applied = ApplyBorderless(window, display, position);
        break;
    }
    if (!applied)
        return false;
    // Window changes can finish late on some systems, and the display and size read below would
    // then be the old ones.
    if (!SyncWindow(window))
        return Fail("platform: timed out applying the SDL video mode: ");
    // Passing the current state changes no visibility and only refreshes the cursor after the mode
    // switch.
    SetCursorVisible(CursorVisible());

    const DisplayId actual = DisplayForWindow(window);
    if (actual != display) {
        Log::Error(Log::Format("platform: SDL placed the window on display %u instead of display %u", actual,
                               display));
        return false;
    }
    // Measured in pixels, which can differ from SDL's window units on a scaled display.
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

// Calls the platform only on a real change, but refreshes the cursor even without one. After a
// failed change the refresh is skipped.
void SetCursorVisible(bool visible) {
    if (CursorVisible() != visible && !ChangeCursorVisibility(visible)) {
        Fail("platform: failed to change SDL cursor visibility: ");
        return;
    }
    RefreshCursor();
}

void DestroyMainWindow() {
    if (SDL_Window* window = MainWindow()) {
        SDL_DestroyWindow(window);
        // Clearing the pointer makes MainWindow return null again, so a repeated call does nothing
        // and CreateMainWindow may run anew.
        Core::App().mainWindow = nullptr;
    }
}

void QuitSdl() {
    ShutdownSubsystems();
}

void MainWindowPixelSize(int& width, int& height) {
    // Zeroed first so that callers get defined values when there is no window.
    width = height = 0;
    if (SDL_Window* window = MainWindow())
        SDL_GetWindowSizeInPixels(window, &width, &height);
}

} // namespace Engine::Platform
