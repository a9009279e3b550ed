/*
 * Opens and closes the single map screen record, resets its markers and sequence on each opening,
 * and tells the rest of the program through optional runtime hooks. NavMap's functions act on that
 * same record.
 */
#include "core/NavMap.h"

#include "core/Clock.h"
#include "core/RuntimeHooks.h"

#include <utility>

namespace Engine::Core {

bool MapScreen::Open(float now, bool inGameMenuOpen) {
    // The menu's request is taken even if this attempt is refused, so it cannot carry over to a
    // later one.
    openedFromMenu = std::exchange(openRequested, false);
    if (open || now - lastToggle < MapToggleSeconds)
        return false;
    lastToggle = now;
    if (inGameMenuOpen && !openedFromMenu)
        return false;
    mapMode = true;
    moviePermit = false;
    open = true;
    markers.fill(MapMarker{});
    position = 0;
    positionRequested = false;
    textsShown = false;
    if (Hooks().mapScreenOpened)
        Hooks().mapScreenOpened(openedFromMenu);
    return true;
}

bool MapScreen::Close(float now) {
    // After a toggle at 10.0, a close at 10.4 is refused and one at 10.5 goes through.
    if (!open || now - lastToggle < MapToggleSeconds)
        return false;
    lastToggle = now;
    mapMode = false;
    moviePermit = true;
    // The hook runs while open is still true, so it sees the screen as open.
    if (Hooks().mapScreenClosed)
        Hooks().mapScreenClosed(openedFromMenu);
    open = false;
    return true;
}

bool MapScreen::AddMarker(std::int32_t movie, bool highlight) {
    if (!open)
        return false;
    for (MapMarker& marker : markers)
        if (marker.movie == -1) {
            marker = {movie, highlight};
            return true;
        }
    return false;
}

MapScreen& MapScreenRecord() {
    static MapScreen screen;
    return screen;
}

} // namespace Engine::Core

namespace Engine::Core::NavMap {

bool IsRunning() {
    return MapScreenRecord().open;
}

void End() {
    MapScreenRecord().Close(Clock::Data().gameSeconds);
}

} // namespace Engine::Core::NavMap
