#include "core/platform/TextInput.h"

#include <SDL.h>

namespace Engine::Platform {

// SDL2 keeps one text-input state for the application; the window only names where it is meant.
void StartTextInput(SDL_Window*) {
    SDL_StartTextInput();
}

void StopTextInput(SDL_Window*) {
    SDL_StopTextInput();
}

bool TextInputActive(SDL_Window*) {
    return SDL_IsTextInputActive() == SDL_TRUE;
}

} // namespace Engine::Platform
