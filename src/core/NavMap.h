// The map screen: the level-transition map sequence between levels and the navigation map that scripts
// and the in-game menu open. The record is the ground's; what opening and closing do above it (the slot
// sound, the rewind recording, the movie and the screen texts) runs through the runtime hooks
// (core/RuntimeHooks.h). Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Core {

inline constexpr std::size_t MapMarkerCount = 10;
// Open and close are refused within this much game time of the last one.
inline constexpr float MapToggleSeconds = 0.5f;

struct MapMarker {
    std::int32_t movie = -1; // the map movie's number, -1 when free
    bool highlight = false;
};

struct MapScreen {
    bool open = false;
    float lastToggle = 0.0f; // game seconds of the last open or close
    // The open was asked for by the in-game menu: the rewind recording is left alone.
    bool openedFromMenu = false;
    // Set by the in-game menu's "Nav Map", taken by the next open attempt.
    bool openRequested = false;
    std::array<MapMarker, MapMarkerCount> markers{};
    // The map screen shows the navigation map (the in-game menu is then not what pauses movies).
    bool mapMode = false;
    // A stopped movie clears the screen texts (cleared while the map screen keeps its captions).
    bool moviePermit = true;
    // The map sequence: the marker whose movie plays, whether that movie was asked for (a movie that
    // would not open is not asked for again), and whether the level's texts are up over the last map.
    std::int32_t position = 0;
    bool positionRequested = false;
    bool textsShown = false;

    // Opens at game time now unless open, within the toggle time of the last toggle, or (without the
    // menu's request) while the in-game menu is open; true when it opened.
    bool Open(float now, bool inGameMenuOpen);
    // Closes at game time now unless closed or within the toggle time of the last toggle.
    bool Close(float now);
    // The first free marker gets the movie number; false when all ten are taken or it is closed.
    bool AddMarker(std::int32_t movie, bool highlight);
};
MapScreen& MapScreenRecord();

} // namespace Engine::Core

namespace Engine::Core::NavMap {

// The map sequence runs while the map screen is open (its per-frame update is the spine's,
// app/MapSequence.h).
bool IsRunning();
// Closes the map screen at the current game seconds (ignored within the toggle time of the last toggle).
void End();

} // namespace Engine::Core::NavMap
