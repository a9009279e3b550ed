// World streaming's upkeep between frames.
#pragma once

namespace Engine::World::Streaming {

// While the streamer exists and is idle, compacts the loaded worlds' streaming caches now and then.
void PeriodicMaintenance();

} // namespace Engine::World::Streaming
