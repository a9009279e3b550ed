#include "world/Streaming.h"

namespace Engine::World::Streaming {

// Idle form until the world subsystem is built: there is no streamer.
void PeriodicMaintenance() {}

} // namespace Engine::World::Streaming

namespace Engine::World::Streaming {

// Idle form until the world loader thread exists: everything runs on the main thread, whose loading
// screen the frame keeps alive.
void YieldIfOverBudget() {}

} // namespace Engine::World::Streaming
