#include "core/platform/Sdl.h"

#include "core/platform/Ticks.h"

#include <SDL.h>

namespace Engine::Platform {

bool InitializeSubsystems() {
    // Windows that show software frames (our Direct3D 9 device's Present) get SDL's plain framebuffer,
    // never one of SDL's renderers. SDL_Quit forgets the hints again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Gamepad buttons by position (South is button 0 on every pad, as the engine numbers them), not by
    // the letters printed on them: a binding names the place of the button.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        return false;
    ResetTicksOrigin();
    return true;
}

void ShutdownSubsystems() {
    SDL_Quit();
}

bool VideoInitialized() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

const char* LastError() {
    const char* text = SDL_GetError();
    return text ? text : "";
}

} // namespace Engine::Platform
