/*
 * Readies SDL, then returns the engine's result as exit code.
 */
#define SDL_MAIN_HANDLED
#include "app/Main.h"
#include "app/LeakCheckExceptions.h"

#include <SDL.h>

int main(int argc, char** argv) {
    SDL_SetMainReady();
    return Engine::Core::Main(argc, argv);
}
