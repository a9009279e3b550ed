#include "world/Streaming.h"

namespace Engine::World::Streaming {

// Streaming work runs on the main thread until the world loader thread exists: there is no slice to give
// back.
bool OnLoaderThread() {
    return false;
}

void YieldIfOverBudget() {}

} // namespace Engine::World::Streaming
