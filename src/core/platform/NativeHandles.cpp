/*
 * Produces the pointer-sized handles for windows and displays. A window handle comes from SDL's
 * window-system information or, under the dummy driver, from a base plus the window id. Monitor
 * handles are a base plus the display id, given only for ids in the list that MonitorDisplays
 * returns.
 */
#include "core/platform/NativeHandles.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Engine::Platform {
namespace {

// Where synthetic handles start: far from any address the process maps, and never null.
constexpr std::uintptr_t SyntheticWindowBase = 0x57494E0000000000u;
constexpr std::uintptr_t MonitorBase = 0x4D4F4E0000000000u;

// A function-local static is built on first use, and returning a reference lets the test hook swap
// it in place.
MonitorDisplaySource& InstalledMonitorSource() {
    static MonitorDisplaySource source;
    return source;
}

} // namespace

void* NativeWindowHandle(SDL_Window* window) {
    if (!window) {
        SDL_SetError("No window");
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "dummy") == 0)
        return reinterpret_cast<void*>(SyntheticWindowBase + SDL_GetWindowID(window));
    SDL_SysWMinfo info;
    // SDL checks this version field and fails the query if it is not filled in.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info))
        return nullptr;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        // An X11 window is a numeric id, so the pointer only carries the number and must not be
        // dereferenced.
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(info.info.x11.window));
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        return info.info.wl.surface;
#endif
    default:
        SDL_SetError("The window system has no native window handle");
        return nullptr;
    }
}

bool MonitorDisplays(std::vector<DisplayId>& ids) {
    if (const MonitorDisplaySource& source = InstalledMonitorSource())
        return source(ids);
    return GetDisplays(ids);
}

void* DisplayMonitor(DisplayId id) {
    std::vector<DisplayId> ids;
    // The list is read again on each call, so a display that has left it gets null.
    if (id == 0 || !MonitorDisplays(ids) || std::find(ids.begin(), ids.end(), id) == ids.end())
        return nullptr;
    return reinterpret_cast<void*>(MonitorBase + id);
}

MonitorDisplaySource ReplaceMonitorDisplaySourceForTesting(MonitorDisplaySource source) {
    MonitorDisplaySource previous = std::move(InstalledMonitorSource());
    InstalledMonitorSource() = std::move(source);
    return previous;
}

} // namespace Engine::Platform
