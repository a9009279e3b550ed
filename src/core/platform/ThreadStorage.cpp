/*
 * Wraps SDL's thread-local clean-up, which works on the calling thread alone.
 */
#include "core/platform/ThreadStorage.h"

#include <SDL.h>

namespace Engine::Platform {

void ReleaseThreadStorage() {
    SDL_TLSCleanup();
}

} // namespace Engine::Platform
