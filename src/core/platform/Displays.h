// Displays and their modes. A display id is SDL's display index + 1; 0 means no display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Engine::Platform {

using DisplayId = std::uint32_t;

struct DisplayMode {
    int width = 0;
    int height = 0;
    int refreshRate = 0;           // Hz, 0 when unknown
    std::uint32_t pixelFormat = 0; // SDL pixel format
};

// The displays in SDL's order. False on failure (LastError holds why); an empty list is a success.
bool GetDisplays(std::vector<DisplayId>& ids);
bool GetDisplayName(DisplayId id, std::string& name);
// The display's fullscreen modes, largest first as SDL lists them.
bool GetFullscreenModes(DisplayId id, std::vector<DisplayMode>& modes);
bool GetDesktopMode(DisplayId id, DisplayMode& mode);
// The fullscreen mode of the display closest to width x height (refresh 0: any, the desktop's rate
// preferred). False when the display offers no mode at least that large.
bool GetClosestFullscreenMode(DisplayId id, int width, int height, int refreshRate, DisplayMode& mode);

// The display the window is on; 0 when SDL cannot tell.
DisplayId DisplayForWindow(SDL_Window* window);
// The window position value that centres a window on the display (for both coordinates).
int CenteredOnDisplay(DisplayId id);

} // namespace Engine::Platform
