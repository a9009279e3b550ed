/*
 * Keeps the one session pointer, handed out by reference so callers can replace it.
 */
#include "world/view/ProjectionSession.h"

namespace Engine::World {

ProjectionSession*& CurrentProjectionSession() {
    static ProjectionSession* session = nullptr;
    return session;
}

} // namespace Engine::World
