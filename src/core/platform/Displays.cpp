/*
 * Answers questions about displays and their modes by translating ids to SDL's indices and SDL's
 * structures to the engine's own. Queries by id go through IndexOf first, so a bad id fails with
 * SDL's error set. Output arguments are written only once the SDL calls have succeeded. Ids follow
 * SDL's current order, so they should not be kept across a change of displays.
 */
#include "core/platform/Displays.h"

#include <SDL.h>

namespace Engine::Platform {
namespace {

// The SDL display index of an id; -1 (with SDL's error set) for an id SDL does not list.
int IndexOf(DisplayId id) {
    const int count = SDL_GetNumVideoDisplays();
    // With two displays, ids 1 and 2 give indices 0 and 1, and id 3 is refused. A negative count
    // is tested before the cast, which would turn it into a huge unsigned number.
    if (id == 0 || count < 0 || id > static_cast<DisplayId>(count)) {
        // With a negative count SDL has already set its own error, which must not be replaced.
        if (count >= 0)
            SDL_SetError("Invalid display");
        return -1;
    }
    return static_cast<int>(id - 1);
}

DisplayMode FromSdl(const SDL_DisplayMode& sdl) {
    return DisplayMode{sdl.w, sdl.h, sdl.refresh_rate, sdl.format};
}

} // namespace

bool GetDisplays(std::vector<DisplayId>& ids) {
    // SDL2 reports no displays, not a failure, while video is down.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_SetError("Video subsystem has not been initialized");
        return false;
    }
    const int count = SDL_GetNumVideoDisplays();
    if (count < 0)
        return false;
    ids.clear();
    for (int i = 0; i < count; ++i)
        ids.push_back(static_cast<DisplayId>(i) + 1);
    return true;
}

bool GetDisplayName(DisplayId id, std::string& name) {
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    const char* text = SDL_GetDisplayName(index);
    if (!text)
        return false;
    name = text;
    return true;
}

bool GetFullscreenModes(DisplayId id, std::vector<DisplayMode>& modes) {
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    const int count = SDL_GetNumDisplayModes(index);
    if (count < 0)
        return false;
    // Collected separately, so a mode that fails halfway leaves the caller's list unchanged.
    std::vector<DisplayMode> found;
    found.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(index, i, &mode) != 0)
            return false;
        found.push_back(FromSdl(mode));
    }
    modes = std::move(found);
    return true;
}

bool GetDesktopMode(DisplayId id, DisplayMode& mode) {
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    SDL_DisplayMode sdl{};
    if (SDL_GetDesktopDisplayMode(index, &sdl) != 0)
        return false;
    mode = FromSdl(sdl);
    return true;
}

bool GetClosestFullscreenMode(DisplayId id, int width, int height, int refreshRate, DisplayMode& mode) {
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    // The pixel format stays 0, which lets SDL fall back to the desktop's.
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    wanted.refresh_rate = refreshRate;
    SDL_DisplayMode closest{};
    if (!SDL_GetClosestDisplayMode(index, &wanted, &closest)) {
        SDL_SetError("Couldn't find any matching video modes");
        return false;
    }
    mode = FromSdl(closest);
    return true;
}

DisplayId DisplayForWindow(SDL_Window* window) {
    if (!window)
        return 0;
    const int index = SDL_GetWindowDisplayIndex(window);
    // SDL's -1 becomes 0, the id for no display; index 0 becomes id 1.
    return index < 0 ? 0 : static_cast<DisplayId>(index) + 1;
}

// The id is not checked against the connected displays. The result is SDL's special position value
// with the index packed in, not a pixel coordinate.
int CenteredOnDisplay(DisplayId id) {
    // SDL2 centres on a display index; id 0 (none) centres on the first display.
    const int index = id == 0 ? 0 : static_cast<int>(id - 1);
    return static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(index));
}

} // namespace Engine::Platform
