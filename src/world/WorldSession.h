// The world session: the loaded worlds, the current world's script instance and the session's
// requests and flags, with the loads, unloads and resets that the shell performs.
#pragma once

#include "world/WorldContainer.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace Engine::AI {
struct Instance;
}

namespace Engine::World {

struct LoadedWorld {
    std::uint32_t token = 0;
    std::uint32_t active = 0;
};

struct SessionState {
    // In load order.
    std::vector<LoadedWorld> loadedWorlds;
    std::uint32_t playerObjectToken = 0;
    // The current world's script instance (its tracks run each running step).
    AI::Instance* worldScriptInstance = nullptr;
    // The world whose view the renderer draws (null when none).
    vur::ziz::WorldContainer* viewWorld = nullptr;
    // A world was loaded or the session reset; the first running step consumes it.
    bool firstStepPending = false;
    bool deferredActivationRequested = false;
    bool broadphaseRefresh = false;
    bool worldLoaded = false;
};

SessionState& Session();
// The world the renderers draw: the session's view world.
vur::ziz::WorldContainer* RenderedWorld();

bool InitWorldSession();
// Must succeed also when no world is loaded yet.
void UnloadCurrentWorld();
// Clears the world reload request when it is done.
void LoadWorld(std::uint32_t worldKey);
void ResetWorldSession();
void ApplyDeferredActivation();
// The per-world update of one world within a world step.
void UpdateWorld(vur::ziz::WorldContainer& world, std::pmr::memory_resource& scratch);
void UpdateStreamingFromPlayer();
void UpdateStreamingFromPlayerUnchecked();
// The frame parameter of the world that holds the player object (0 when none).
std::uint32_t PlayerWorldFrameParameter();
// The loaded-world list and the map of objects to their home worlds are freed (teardown).
void FreeLoadedWorldList();
void ClearObjectHomeWorlds();

} // namespace Engine::World
