// SDL and the one main window: created with the game's title and put into the configured display mode
// (windowed and centred, exclusive fullscreen at an exact mode, or borderless fullscreen).
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace Engine::Platform {

// SDL with video and gamepads; logs and returns false on failure.
bool InitializeSdl();
// Creates the main window from the current video settings; false when one exists already or SDL or the
// display mode fails (a window whose mode failed stays).
bool CreateMainWindow();
// Puts the main window into the configured display mode at w x h pixels; true only when it ended on the
// configured display at exactly that size.
bool ApplyDisplayMode(std::int32_t width, std::int32_t height);
void SetCursorVisible(bool visible);

// Null until CreateMainWindow succeeds.
SDL_Window* MainWindow();
// The main window's size in pixels; 0 x 0 without a window.
void MainWindowPixelSize(int& width, int& height);
// "Orvandel: " and the game's title.
std::string MainWindowTitle(int gameIndex);
// Teardown: destroys the main window (if any), then SDL itself.
void DestroyMainWindow();
void QuitSdl();

} // namespace Engine::Platform
