// What the ground asks of the layers above it: the program's side of the loading screen, the rewind
// recorder's clock, the release of object visuals, the menus' campaign switch and the map screen's open and
// close. The program installs the hooks once at start-up (Engine::Core::InstallRuntimeHooks) and leaves them
// in place. A hook left empty means its service is not there: the loading screen pumps no events and draws
// nothing, the game clock runs as when no rewind plays back, the deferred release ring lets go of a visual
// without freeing it, and the map screen changes only its record.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::Core {

struct RuntimeHooks {
    // The loading screen (core/LoadHooks.h): services the window's events during a load; draws the
    // loading frame (show: the word and the bar); the outermost phase has ended (the input starts afresh).
    void (*pumpLoadingEvents)() = nullptr;
    void (*drawLoadingFrame)(bool show) = nullptr;
    void (*loadingEnded)() = nullptr;
    // The clock (core/Clock.h): the rewind recorder's clock (µs) while a rewind plays back, else null.
    std::int64_t* (*rewindPlaybackClock)() = nullptr;
    // The deferred release ring (core/DeferredReleaseRing.h): frees an object visual whose time has come.
    void (*deleteObjectVisual)(Render::ObjectVisual* visual) = nullptr;
    // The main loop (app/MainLoop.h): switches to another campaign of the game with the profile.
    void (*requestCampaignSwitch)(int campaign, std::wstring profileName) = nullptr;
    // The map screen (core/NavMap.h), after its record opened or before it closes: the slot sound, the
    // rewind recording (left alone when the menu opened it), the screen texts' fade-in, or the movie's
    // stop and the screen texts' clear.
    void (*mapScreenOpened)(bool fromMenu) = nullptr;
    void (*mapScreenClosed)(bool fromMenu) = nullptr;
};

// The installed hooks (process-wide).
RuntimeHooks& Hooks();

} // namespace Engine::Core
