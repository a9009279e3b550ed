// The streaming state of one super world: which pack the game wants, which one the loader thread last
// started and completed, the world sets of the streamed packs, and the handoff with the loader thread.
// At most one streamer exists (the current streamer, world/streaming/Streaming.h); it lives from the super
// world's creation to the current world's unload.
//
// Apart from the handoff record, the fields are read and written without locks: the loader thread only
// runs while the main thread waits for it. The four atomic flags are also read by code outside the
// streaming entry points (under the streamer mutex).
#pragma once

#include "world/streaming/Handoff.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace vur::ziz {
struct WorldContainer;
}

namespace Engine::World::Streaming {

// Slice lengths of the loader, in nanoseconds of the tick clock.
inline constexpr std::uint64_t IdleSliceNs = 2'000'000;   // every step without a nearby zone; draining
inline constexpr std::uint64_t NearbySliceNs = 4'000'000; // the player approaches a streaming zone
inline constexpr std::uint64_t FinishSliceNs = 8'000'000; // the main thread waits for the load to end

class WorldStreamer {
public:
    // Starts the loader thread, which waits for its first turn. Throws a system error when the thread
    // cannot be made.
    explicit WorldStreamer(vur::ziz::WorldContainer* superWorld);
    // Shuts down (when the streamer was not drained) and joins the loader thread.
    ~WorldStreamer();
    WorldStreamer(const WorldStreamer&) = delete;
    WorldStreamer& operator=(const WorldStreamer&) = delete;

    // Main thread. Gives the loader a slice of the given length unless it is idle with the requested pack
    // loaded.
    void ContinueSlice(std::uint64_t length);
    // Makes the key the loaded pack at once (finishing a running load), then commits the wanted worlds.
    void ApplyRequest(std::uint32_t key, bool notify);
    // The script's blocking pack load while streaming runs: the pack of the key is loaded and applied
    // with streaming held back; the pack's representative world, or null.
    vur::ziz::WorldContainer* LoadPackBlocking(std::uint32_t key);
    // Lets a running load finish, shuts down and unloads every streamed world. Only the first call acts.
    void Drain();
    // Accepts no more loads, finishes a running one and stops the loader thread.
    void Shutdown();

    // The world sets of streamed packs (world/streaming/WorldSets.cpp). States: 0 loaded, not merged;
    // 1 live (merged); 3 marked for unload.
    // The committed set becomes the wanted one; the worlds leaving it are told (notify) or unloaded.
    void CommitWantedWorlds(bool notify);
    // Unloads every world of the state map (all) or those marked 3, reporting progress 0.05 to 0.20.
    void UnloadMarkedWorlds(bool all);
    // Whether the key is still wanted: in wantedWorlds, or in committedWorlds while in the background.
    bool IsWanted(std::uint32_t key) const;
    // Detaches, unloads and unregisters the loaded world of a key; false without a resource loader or
    // when the key does not resolve.
    bool UnloadWorldByKey(std::uint32_t key);
    // Marks the special worlds that the special-world mode does not select.
    void MarkUnselectedSpecialWorlds(std::int32_t mode);
    // After wantedWorlds was filled: the worlds to load, and marks (3) for the worlds no longer wanted.
    void DiffWorldSets();

    // The loader's turn: one run of the streaming job.
    void RunJob();

    std::uint64_t sliceDeadline = 0;
    std::uint64_t sliceLength = IdleSliceNs;
    std::recursive_mutex operationMutex; // held by the loader while it runs a pack load, not across yields
    std::atomic<bool> stopping{false};
    std::atomic<bool> movieStopped{false}; // a movie stopped since the flag was last taken
    vur::ziz::WorldContainer* superWorld = nullptr;
    std::uint32_t requestedPack = 0;
    std::uint32_t loadedPack = 0;
    std::uint32_t completedPack = 0;
    bool teardownYieldRequested = true;
    bool teardownYieldActive = true;
    std::atomic<bool> idle{true};
    std::atomic<bool> background{true};
    bool urgent = false;
    std::atomic<bool> teardownYieldEnabled{true};
    bool acceptRequests = true;
    std::set<std::uint32_t> committedWorlds;
    std::set<std::uint32_t> wantedWorlds;
    std::set<std::uint32_t> worldsToLoad;
    std::map<std::uint32_t, std::uint32_t> worldStates;
    std::uint32_t packWorld = 0;
    Streaming::Handoff handoff;

    // Whether the requested pack is loaded and nothing runs: no turn is needed.
    bool Settled() const { return idle.load() && loadedPack == requestedPack; }
};

// Main thread. Asks for the pack of a nearby zone with a 4 ms slice.
void RequestWorldSlice(WorldStreamer& streamer, std::uint32_t key, bool teardownYield);
// Main thread. Gives the loader 8 ms slices, pumping between them, until no load runs.
void FinishLoading(WorldStreamer& streamer);
// Rethrows the loader's stored error.
void CheckWorkerError(WorldStreamer& streamer);

// The worlds after which the rewind may not be used (in the third game).
bool IsNoRewindWorld(std::uint32_t key);

} // namespace Engine::World::Streaming
