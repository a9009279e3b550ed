// World streaming's upkeep between frames.
#pragma once

namespace Engine::World::Streaming {

// While the streamer exists and is idle, compacts the loaded worlds' streaming caches now and then.
void PeriodicMaintenance();
// Between units of work that may run on the world loader thread: hands control back to the main thread
// when the loader's time slice is over.
void YieldIfOverBudget();

} // namespace Engine::World::Streaming
