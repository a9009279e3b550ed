#include "world/Streaming.h"

namespace Engine::World::Streaming {

// Idle form until the world subsystem is built: there is no streamer.
void PeriodicMaintenance() {}

} // namespace Engine::World::Streaming
