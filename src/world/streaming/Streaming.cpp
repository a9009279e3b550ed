/*
 * Routes calls from the game to one current streamer and gives its loader thread the means to
 * share time. Operations that start work hold an OperationGuard, while short accesses from
 * elsewhere take the streamer mutex instead, under which ReplaceStreamer swaps the pointer.
 * Thread-local flags tell each function whether it runs on the loader thread or inside an
 * operation. Loader code calls YieldIfOverBudget or WaitForArchive, and both give up the turn
 * through Yield.
 */
#include "world/streaming/Streaming.h"

#include "archive/MainArchive.h"
#include "archive/ReadAhead.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/LoadHooks.h"
#include "core/Log.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/packs/WorldPacks.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/WorldStreamer.h"

#include <stdexcept>

namespace Engine::World::Streaming {

namespace {

thread_local bool onLoaderThread = false;
thread_local bool inStreamingOperation = false;
// On the loader thread: the streamer whose job runs there.
thread_local WorldStreamer* loaderStreamer = nullptr;

std::unique_ptr<WorldStreamer>& Current() {
    static std::unique_ptr<WorldStreamer> streamer;
    return streamer;
}

std::mutex& OperationMutex() {
    static std::mutex mutex;
    return mutex;
}

PackLoader& InstalledPackLoader() {
    static PackLoader loader = nullptr;
    return loader;
}

// Asked inside a running operation, to tell a nested call made during shutdown from a wrongly
// nested one.
bool Stopping() {
    const WorldStreamer* streamer = Current().get();
    return streamer && streamer->stopping.load();
}

// Compacts the world's object entries, then its sixteen derived lists. A list added to the world
// has to be added here too.
void CompactLists(vur::ziz::WorldContainer& world) {
    CompactObjectEntries(world.objects);
    vur::ziz::ObjectList* const lists[] = {
        &world.listedObjects,   &world.animatedList,     &world.dynamicsList,     &world.aiList,
        &world.triangleSetList, &world.shapeList,        &world.shapeListB,       &world.modelList,
        &world.attachedList,    &world.partAttachedList, &world.modifierListB,    &world.modifierListA,
        &world.lightList,       &world.flag40List,       &world.modifierDrawList, &world.particleDrawList,
    };
    for (vur::ziz::ObjectList* list : lists)
        CompactObjectEntries(*list);
}

} // namespace

// Loader-thread state, set by the streaming job.
void MarkLoaderThread(WorldStreamer* streamer) {
    onLoaderThread = true;
    loaderStreamer = streamer;
}

bool OnLoaderThread() {
    return onLoaderThread;
}

bool InStreamingOperation() {
    return inStreamingOperation;
}

WorldStreamer* CurrentStreamer() {
    return Current().get();
}

std::mutex& StreamerMutex() {
    static std::mutex mutex;
    return mutex;
}

void MarkMovieStopped() {
    const std::lock_guard lock(StreamerMutex());
    // The flag is set under the streamer mutex, so the streamer cannot be replaced between the
    // test and the store.
    if (WorldStreamer* streamer = CurrentStreamer(); streamer && !streamer->stopping.load())
        streamer->movieStopped.store(true);
}

void ReplaceStreamer(std::unique_ptr<WorldStreamer> streamer) {
    std::unique_ptr<WorldStreamer> old;
    {
        std::lock_guard lock(StreamerMutex());
        old = std::exchange(Current(), std::move(streamer));
    }
    // The old streamer joins its loader thread here, outside the lock that the pump's readers take.
    old.reset();
}

std::int64_t& CompactionDeadline() {
    static std::int64_t deadline = 0;
    return deadline;
}

void SetPackLoaderForTesting(PackLoader loader) {
    InstalledPackLoader() = loader;
}

PackLoader CurrentPackLoader() {
    const PackLoader loader = InstalledPackLoader();
    return loader ? loader : &World::LoadWorldPack;
}

OperationGuard::OperationGuard() {
    // This test must come before the lock: the mutex is not recursive, and a second lock on the
    // same thread would never return. The loader could block in the same way, with the main thread
    // holding the mutex while it waits for the loader's turn to end.
    if (inStreamingOperation || onLoaderThread)
        throw std::logic_error("Recursive world streaming operation");
    OperationMutex().lock();
    inStreamingOperation = true;
    taken_ = true;
}

// Does not run when the constructor throws, so a refused inner guard leaves the outer one's flag
// and lock untouched.
OperationGuard::~OperationGuard() {
    inStreamingOperation = false;
    if (taken_)
        OperationMutex().unlock();
}

bool Start(vur::ziz::WorldContainer* world) {
    // Tested before the guard is taken, so a nested call gets false where the guard would throw.
    if (inStreamingOperation || onLoaderThread)
        return false;
    OperationGuard guard;
    if (Current() || !world)
        return false;
    try {
        // The three flags are set before the streamer is made and stay set if making it fails.
        FirstPackPending() = true;
        ClearScriptFunctionsOnNextPack() = true;
        WorldRewindAllowed() = true;
        ReplaceStreamer(std::make_unique<WorldStreamer>(world));
        return true;
    } catch (const std::exception& error) {
        Log::ErrorFormatted("World streaming startup failed: %s", error.what());
        return false;
    }
}

void Stop() {
    // A Stop reached from inside the shutdown returns quietly. Inside any other operation it goes
    // on to the guard, which throws.
    if (inStreamingOperation && Stopping())
        return;
    OperationGuard guard;
    WorldStreamer* streamer = Current().get();
    if (!streamer)
        return;
    try {
        streamer->Drain();
    } catch (...) {
        // The streamer is removed even when draining fails, so a later Start does not find it
        // still in place.
        ReplaceStreamer(nullptr);
        throw;
    }
    ReplaceStreamer(nullptr);
}

bool RequestNearbyPack(std::uint32_t key, bool teardownYield) {
    if (onLoaderThread || inStreamingOperation)
        return false;
    OperationGuard guard;
    WorldStreamer* streamer = Current().get();
    if (!streamer || streamer->stopping.load())
        return false;
    RequestWorldSlice(*streamer, key, teardownYield);
    return true;
}

void Continue() {
    if (onLoaderThread || inStreamingOperation)
        return;
    OperationGuard guard;
    WorldStreamer* streamer = Current().get();
    if (streamer && !streamer->stopping.load())
        streamer->ContinueSlice(IdleSliceNs);
}

void RequestWorld(std::uint32_t key) {
    // During shutdown a nested request is dropped; within another operation the guard throws.
    // Without a streamer the pack is loaded directly on this thread.
    if (inStreamingOperation && Stopping())
        return;
    OperationGuard guard;
    if (WorldStreamer* streamer = Current().get())
        streamer->ApplyRequest(key, true);
    else
        CurrentPackLoader()(key, false);
    Core::Clock::Data().skipTime = true;
    Core::Clock::Data().justResumed = true;
}

void FinishRunningLoad() {
    if (onLoaderThread || inStreamingOperation)
        return;
    OperationGuard guard;
    WorldStreamer* streamer = Current().get();
    if (!streamer || streamer->stopping.load() || streamer->idle.load())
        return;
    // Set before the load here, so both clock flags stay set even if finishing the load throws.
    Core::Clock::Data().skipTime = true;
    Core::Clock::Data().justResumed = true;
    FinishLoading(*streamer);
}

bool ExchangeTeardownYield(bool value) {
    // Takes the streamer mutex and not the guard, so it also works on the loader thread and inside
    // an operation.
    std::lock_guard lock(StreamerMutex());
    WorldStreamer* streamer = Current().get();
    return streamer ? streamer->teardownYieldEnabled.exchange(value) : false;
}

void CompactWorldListsPeriodically() {
    std::lock_guard lock(StreamerMutex());
    const WorldStreamer* streamer = Current().get();
    // The mutex stays locked for the whole sweep, which keeps the streamer from being replaced
    // during it.
    if (!streamer || !streamer->idle.load())
        return;
    const std::int64_t now = Core::Clock::NowMicros();
    // The deadline starts at zero, so the first call with an idle streamer sweeps at once. A sweep
    // at 5,000,000 µs puts the next one at 65,000,000.
    if (now < CompactionDeadline())
        return;
    const std::uint64_t base = Containers::TokenBase();
    for (std::size_t slot = 0; slot < Containers::SlotCount(); ++slot) {
        // Container tokens are four apart: slots 0, 1 and 2 have the tokens base, base + 4 and
        // base + 8. Slots without a live world are skipped.
        vur::ziz::WorldContainer* world = Containers::FromToken(static_cast<std::uint32_t>(base + 4 * slot));
        if (Containers::IsLive(world))
            CompactLists(*world);
    }
    CompactionDeadline() = now + CompactionIntervalMicros;
}

void CheckWorkerError() {
    if (WorldStreamer* streamer = Current().get())
        CheckWorkerError(*streamer);
}

void YieldIfOverBudget() {
    if (onLoaderThread && loaderStreamer)
        YieldIfOverBudget(*loaderStreamer);
}

void YieldIfOverBudget(WorldStreamer& streamer) {
    if (!onLoaderThread)
        return;
    if (Core::Clock::Ticks() <= streamer.sliceDeadline)
        return;
    // With the loading screen down and the load urgent, the loader runs on past its deadline,
    // because the main thread is waiting for the result.
    if (Core::App().loadingActive || (streamer.background.load() && !streamer.urgent))
        Yield(streamer);
}

void Yield(WorldStreamer& streamer) {
    // The caller must hold the streamer's operation mutex. It is released for the main thread's
    // turn, since HandBack blocks until the loader's next turn.
    streamer.operationMutex.unlock();
    HandBack(streamer.handoff);
    // Computed after the turn comes back: the time spent waiting does not count, and a slice
    // length changed meanwhile applies.
    streamer.sliceDeadline = Core::Clock::Ticks() + streamer.sliceLength;
    streamer.operationMutex.lock();
}

void Pump() {
    if (onLoaderThread)
        YieldIfOverBudget();
    else
        Core::LoadingScreen::Pump();
}

void WaitForArchive() {
    if (!onLoaderThread || !loaderStreamer || !loaderStreamer->background.load())
        return;
    WorldStreamer& streamer = *loaderStreamer;
    // The urgent flag is read again after each yield, so setting it during the main thread's turn
    // ends the wait.
    while (!streamer.urgent) {
        bool ready = false;
        const std::unique_ptr<vur::Archive::BigFile>& archive = vur::Archive::MainArchive();
        if (vur::Archive::BigFile::StreamingState* readAhead = archive ? archive->Streaming() : nullptr) {
            // The read-ahead lock ends with this block, before Yield, so it is not held while the
            // loader is blocked. Completed reads are collected first, or the available amount
            // would miss them.
            std::lock_guard lock(readAhead->Mutex());
            if (readAhead->HasStream() && readAhead->IsActive()) {
                readAhead->CollectCompleted();
                ready = readAhead->Available() >= 1;
            }
        }
        if (ready)
            break;
        Yield(streamer);
    }
    streamer.sliceDeadline = Core::Clock::Ticks() + streamer.sliceLength;
}

} // namespace Engine::World::Streaming
