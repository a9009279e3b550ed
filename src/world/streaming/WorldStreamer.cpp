/*
 * Drives pack loads on a loader thread that runs in slices handed over by the main thread. A
 * request stores the key in requestedPack and hands off a turn; RunJob then starts the pack
 * loader, and FinishLoading repeats turns until idle is set. ApplyRequest commits the world sets
 * only once the pack is complete. Errors of the loader surface on the main thread through
 * CheckWorkerError, which the entry points call before handing off. Drain and Shutdown stop the
 * thread, and Drain also unloads what is left.
 */
#include "world/streaming/WorldStreamer.h"

#include "archive/MainArchive.h"
#include "archive/ReadAhead.h"
#include "audio/session/Session.h"
#include "core/Clock.h"
#include "core/DeferredReleaseRing.h"
#include "core/LoadHooks.h"
#include "resources/GameResourceLoader.h"
#include "world/containers/Containers.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"

namespace Engine::World::Streaming {

void MarkLoaderThread(WorldStreamer* streamer);

namespace {

// ApplyRequest calls this only before it blocks in FinishLoading; a pack that is already complete
// leaves the clock alone.
void RequestClockResync() {
    Core::Clock::Data().skipTime = true;
    Core::Clock::Data().justResumed = true;
}

void ServiceReadAhead() {
    const std::unique_ptr<vur::Archive::BigFile>& archive = vur::Archive::MainArchive();
    if (vur::Archive::BigFile::StreamingState* readAhead = archive ? archive->Streaming() : nullptr)
        readAhead->Pump();
}

// Empties the end-of-frame release of object visuals and keeps it off (visuals are freed at once) for the
// length of the scope.
class HeldReleaseRing {
public:
    // Without a ring the scope does nothing. Scopes must not nest, because the inner destructor
    // sets enabled to 1 while the outer one still holds the ring.
    HeldReleaseRing() : ring_(Core::CurrentDeferredReleaseRing()) {
        if (ring_) {
            ring_->DrainAll();
            ring_->enabled = 0;
        }
    }
    ~HeldReleaseRing() {
        if (ring_)
            ring_->enabled = 1;
    }
    HeldReleaseRing(const HeldReleaseRing&) = delete;
    HeldReleaseRing& operator=(const HeldReleaseRing&) = delete;

private:
    Core::DeferredReleaseRing* ring_;
};

} // namespace

WorldStreamer::WorldStreamer(vur::ziz::WorldContainer* world) : superWorld(world) {
    StartWorker(handoff, [this] { RunJob(); });
}

WorldStreamer::~WorldStreamer() {
    try {
        Shutdown();
    } catch (...) {
        // Shutdown swallows the loader's errors; nothing else may leave a destructor.
    }
    StopWorker(handoff, nullptr);
}

void CheckWorkerError(WorldStreamer& streamer) {
    CheckWorkerError(streamer.handoff);
}

void RequestWorldSlice(WorldStreamer& streamer, std::uint32_t key, bool teardownYield) {
    CheckWorkerError(streamer);
    // The key is stored before Settled is asked, because Settled compares loadedPack with it.
    // RunJob copies the yield flag only when a job starts, so a load already running keeps its
    // own.
    streamer.requestedPack = key;
    streamer.teardownYieldRequested = teardownYield;
    CheckWorkerError(streamer);
    if (streamer.Settled())
        return;
    streamer.sliceLength = NearbySliceNs;
    HandOff(streamer.handoff, &Core::LoadingScreen::PumpEvents);
}

void WorldStreamer::ContinueSlice(std::uint64_t length) {
    CheckWorkerError(*this);
    if (Settled())
        return;
    sliceLength = length;
    HandOff(handoff, &Core::LoadingScreen::PumpEvents);
}

void FinishLoading(WorldStreamer& streamer) {
    CheckWorkerError(streamer);
    streamer.urgent = true;
    streamer.sliceLength = FinishSliceNs;
    // The body runs at least once, so an idle streamer with a new requestedPack still gets the
    // turn that starts its load.
    do {
        ServiceReadAhead();
        if (!streamer.Settled())
            HandOff(streamer.handoff, &Core::LoadingScreen::PumpEvents);
        Core::LoadingScreen::Pump();
    } while (!streamer.idle.load());
    streamer.urgent = false;
}

void WorldStreamer::ApplyRequest(std::uint32_t key, bool notify) {
    CheckWorkerError(*this);
    WorldRewindAllowed() = !IsNoRewindWorld(key);
    if (!idle.load()) {
        RequestClockResync();
        FinishLoading(*this);
    }
    // A load that was running may have been for another pack, so the key is compared only after
    // that load has ended.
    if (key != completedPack) {
        RequestClockResync();
        requestedPack = key;
        FinishLoading(*this);
    }
    if (Audio::Session::HasScheduler())
        Audio::Session::LoadContentBankSet(completedPack, !background.load());
    CommitWantedWorlds(notify);
}

vur::ziz::WorldContainer* WorldStreamer::LoadPackBlocking(std::uint32_t key) {
    HeldReleaseRing heldRing;
    try {
        FinishLoading(*this);
        // Switched off only after the running load has finished, since world set decisions read
        // this flag during a load.
        background = false;
        const bool changed = key != loadedPack;
        if (changed) {
            // With both sets empty, no world of the former pack counts as wanted while the new one
            // loads.
            committedWorlds.clear();
            wantedWorlds.clear();
            RequestWorldSlice(*this, key, true);
            FinishLoading(*this);
        }
        ApplyRequest(key, changed);
    } catch (...) {
        // Streaming in the background resumes on failure too; heldRing turns the release ring back
        // on as the error leaves.
        background = true;
        throw;
    }
    background = true;
    return Containers::FindByKey(packWorld);
}

void WorldStreamer::Drain() {
    if (stopping.exchange(true))
        return;
    try {
        // Urgent is not set here, so a background unload can still yield between these 2 ms
        // slices.
        while (!idle.load()) {
            CheckWorkerError(*this);
            sliceLength = IdleSliceNs;
            HandOff(handoff, &Core::LoadingScreen::PumpEvents);
        }
    } catch (...) {
        // A failed load ends here; what it left is unloaded below.
    }
    Shutdown();
    bool failed = false;
    {
        std::lock_guard lock(handoff.mutex);
        failed = handoff.error != nullptr;
    }
    if (failed)
        if (Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance())
            loader->EndLoad();
    committedWorlds.clear();
    wantedWorlds.clear();
    // Runs after Shutdown has stopped the loader and cleared background, so the unload happens on
    // the calling thread and also removes the super world's spawned copies.
    UnloadMarkedWorlds(true);
}

void WorldStreamer::Shutdown() {
    // Set before the wait, so that a job starting from now on returns from RunJob without loading.
    acceptRequests = false;
    if (!idle.load()) {
        try {
            FinishLoading(*this);
        } catch (...) {
            // The loader's error stays stored for CheckWorkerError.
        }
    }
    StopWorker(handoff, &Core::LoadingScreen::PumpEvents);
    background = false;
}

void WorldStreamer::RunJob() {
    MarkLoaderThread(this);
    Core::LoadingScreen::ThreadLoadHooks& hooks = Core::LoadingScreen::ThreadHooks();
    // Copied by value before the hooks are replaced; restore puts them back on every exit,
    // including the early return and a throw.
    const Core::LoadingScreen::ThreadLoadHooks saved = hooks;
    hooks.pump = &Streaming::Pump;
    hooks.rangedProgress = &Core::LoadingScreen::ReportRangedProgress;
    struct RestoreHooks {
        Core::LoadingScreen::ThreadLoadHooks& hooks;
        const Core::LoadingScreen::ThreadLoadHooks& saved;
        ~RestoreHooks() { hooks = saved; }
    } restore{hooks, saved};

    const std::uint32_t key = requestedPack;
    if (!acceptRequests || key == loadedPack)
        return;
    operationMutex.lock();
    idle = false;
    // Records the pack that was started, not finished, which is why Settled also checks idle.
    loadedPack = key;
    teardownYieldActive = teardownYieldRequested;
    sliceDeadline = Core::Clock::Ticks() + sliceLength;
    try {
        CurrentPackLoader()(key, true);
    } catch (...) {
        // The error path must release the mutex and set idle as well, or loops waiting for idle
        // would not end.
        operationMutex.unlock();
        idle = true;
        throw;
    }
    operationMutex.unlock();
    idle = true;
    urgent = false;
    CompactionDeadline() = Core::Clock::NowMicros() + CompactionIntervalMicros;
}

} // namespace Engine::World::Streaming
