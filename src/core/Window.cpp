#include "core/Window.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/platform/Ticks.h"

#include <SDL.h>

#include <string>

namespace Engine::Platform {

// Interim forms until the platform window lands: a plain window of a fixed size.

bool InitializeSdl() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        Log::Error(std::string("platform: failed to initialize SDL: ") + SDL_GetError());
        return false;
    }
    return true;
}

bool CreateMainWindow() {
    Core::AppState& app = Core::App();
    if (app.mainWindow)
        return false;
    SetCursorVisible(false);
    const std::string title = std::string("Orvandel: ") + Core::TitleOfGame(Core::CurrentGame());
    app.mainWindow = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
    if (!app.mainWindow) {
        Log::Error(std::string("platform: failed to create SDL window: ") + SDL_GetError());
        return false;
    }
    return true;
}

void DestroyMainWindow() {
    Core::AppState& app = Core::App();
    if (app.mainWindow)
        SDL_DestroyWindow(app.mainWindow);
    app.mainWindow = nullptr;
}

void ShutdownSdl() { SDL_Quit(); }

void SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

} // namespace Engine::Platform
