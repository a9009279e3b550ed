// The native handles a Direct3D 9 device is made with: the window's own handle and a monitor handle per
// display. Under X11 the window handle is the X window; a driver without native windows (SDL's dummy
// driver) gets a synthetic handle that is never null. Monitor handles are the platform layer's own, one
// per display id of the display list.
#pragma once

#include "core/platform/Displays.h"

#include <functional>
#include <vector>

struct SDL_Window;

namespace Engine::Platform {

// Null for a null window, or when SDL cannot tell the handle (the reason in LastError).
void* NativeWindowHandle(SDL_Window* window);

// The displays that have monitor handles, in the display list's order: SDL's displays, or the list a
// test installs. False when the list cannot be read.
bool MonitorDisplays(std::vector<DisplayId>& ids);
// The display's monitor handle; null for an id the list does not hold.
void* DisplayMonitor(DisplayId id);

// Tests script the displays (tests/support/FakeDisplays.h does); an empty source means SDL's list.
// Returns the source it replaces.
using MonitorDisplaySource = std::function<bool(std::vector<DisplayId>&)>;
MonitorDisplaySource ReplaceMonitorDisplaySourceForTesting(MonitorDisplaySource source);

} // namespace Engine::Platform
