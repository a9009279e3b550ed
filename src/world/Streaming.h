// World streaming's upkeep between frames.
#pragma once

namespace Engine::World::Streaming {

// While the streamer exists and is idle, compacts the loaded worlds' streaming caches now and then.
void PeriodicMaintenance();
// Between units of work that may run on the world loader thread: hands control back to the main thread
// when the loader's time slice is over.
void YieldIfOverBudget();

// Whether the calling thread is the world loader thread running streaming work. No loader thread exists
// yet, so this is always false.
bool OnLoaderThread();
// On the world loader thread, hands control back to the main thread when the slice deadline has passed.
// Idle until the loader thread exists.
void YieldIfOverBudget();

} // namespace Engine::World::Streaming
