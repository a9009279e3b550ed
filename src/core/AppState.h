// The shell's process-wide flags and requests, and the game being played.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace Engine::Core {

// The Special Load Map chosen on the command line.
struct StartMapRequest {
    std::uint32_t index = 0;
    bool present = false;
};

struct AppState {
    int gameIndex = 0; // 0 Hollowmere, 1 Vorthane, 2 Caldreth
    bool quitRequested = false;
    bool mainLoopRunning = false;
    bool worldReloadRequested = false;
    bool clockResync = false;
    bool loadingActive = false;
    bool debugPaused = false;
    StartMapRequest startMap;
    SDL_Window* mainWindow = nullptr;

    // Frame and event pump.
    bool deactivated = false; // the negation of application active as the last focus change set it
    bool rewindSuspendedByPause = false;
    bool diagnosticsVisible = false; // F1
    bool worldDrawn = false;         // a running step has produced a world worth drawing
    bool worldResetRequested = false;
    float timeScale = 1.0f; // the game's time scale; scripts change it

    // What start-up brought up, so that the teardown takes down only what exists.
    bool engineCoreReady = false;
    bool gameSoundReady = false;
    bool audioSessionReady = false;
    bool windStateReady = false;
    bool audioServicesRunning = false;
    bool rendererStarted = false;
};

// The one instance (main thread only unless a field says otherwise).
AppState& App();

// The game index set by game detection.
int CurrentGame();
// 1 "Maelith", 2 "Duskvane"; any other campaign names the current game itself.
const char* GameTitle(int campaign);
// The title of a game by index: "The Hollowmere", "Vorthane", "The Caldreth", otherwise "Unknown".
const char* TitleOfGame(int gameIndex);

[[noreturn]] void ThrowRuntimeError(const char* message);

} // namespace Engine::Core
