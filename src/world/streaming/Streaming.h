// World streaming: the main thread's entry points to the current world streamer (world/streaming/
// WorldStreamer.h), the loader thread's budget checks and yields, and the compaction of the world lists
// at the end of the frame.
//
// The entry points that start work on the streamer are guarded: one runs at a time, never on the loader
// thread and never inside another. Code that may run on the loader thread calls YieldIfOverBudget
// between units of work; on the main thread that call does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World::Streaming {

class WorldStreamer;

// Creates the streamer of a super world and its loader thread. False when called on the loader thread
// or inside a streaming operation, when a streamer exists, for a null world, or when the start fails
// (logged).
bool Start(vur::ziz::WorldContainer* world);
// Drains and destroys the streamer (nothing without one). A drain error propagates after the streamer
// is gone.
void Stop();
// The player approaches a zone: asks for its pack with a 4 ms slice. False when no request was made.
bool RequestNearbyPack(std::uint32_t key, bool teardownYield);
// Gives a pending load a 2 ms slice.
void Continue();
// Makes the pack the loaded one at once: through the streamer, or loaded directly without one.
void RequestWorld(std::uint32_t key);
// Lets a load in flight run to its end, as a blocking pack load first does, so that what the load reads
// (the archive's overlays among it) cannot change under it. Nothing without a running load, on the loader
// thread or inside a streaming operation.
void FinishRunningLoad();
// Swaps the flag that lets object destruction yield; the old value (false without a streamer).
bool ExchangeTeardownYield(bool value);
// End of frame: every 60 s of game clock, while no load runs, compacts the lists of every world.
void CompactWorldListsPeriodically();
// Rethrows the loader's stored error (nothing without a streamer).
void CheckWorkerError();

// Loader thread: hands back to the main thread when the slice is over and the game may go on (the loading
// screen is up, or the load runs in the background and nobody waits for it). Nothing on other threads.
void YieldIfOverBudget();
void YieldIfOverBudget(WorldStreamer& streamer);
// Loader thread: hands back and starts a new slice when the turn comes back.
void Yield(WorldStreamer& streamer);
// The pump hook of the loader thread; the loading screen's pump on other threads.
void Pump();
// Loader thread, during a background load: yields until the archive's read-ahead has data (or the main
// thread waits for the load), then starts a new slice.
void WaitForArchive();

// The current streamer (null when none) and the mutex under which it is replaced and read from outside
// the streaming entry points.
WorldStreamer* CurrentStreamer();
std::mutex& StreamerMutex();
// Installs a streamer (null: none) under the streamer mutex; the one it replaces is destroyed.
void ReplaceStreamer(std::unique_ptr<WorldStreamer> streamer);
// Main thread: under the streamer mutex, sets the current streamer's movie-stopped flag unless there is
// none or it is stopping.
void MarkMovieStopped();

// Whether this thread is the loader thread, or runs a guarded streaming operation.
bool OnLoaderThread();
bool InStreamingOperation();

// One guarded streaming operation for the length of the scope. Taking it on the loader thread or inside
// another throws a logic error "Recursive world streaming operation".
class OperationGuard {
public:
    OperationGuard();
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

private:
    bool taken_ = false;
};

// The loader's pack load; tests install their own (null restores the world's pack loader).
using PackLoader = vur::ziz::WorldContainer* (*)(std::uint32_t key, bool onLoader);
void SetPackLoaderForTesting(PackLoader loader);
PackLoader CurrentPackLoader();

// The game clock's compaction deadline (µs).
std::int64_t& CompactionDeadline();
inline constexpr std::int64_t CompactionIntervalMicros = 60'000'000;

} // namespace Engine::World::Streaming
