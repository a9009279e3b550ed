#include "world/WorldSession.h"

#include "core/AppState.h"

namespace Engine::World {

// Idle forms until the world subsystem is built: no world is ever loaded; a load only completes the
// request so that the main loop moves on to its frames.

SessionState& Session() {
    static SessionState state;
    return state;
}

vur::ziz::WorldContainer* RenderedWorld() {
    return Session().viewWorld;
}

bool InitWorldSession() {
    return true;
}

void UnloadCurrentWorld() {
    Session().worldLoaded = false;
}

void LoadWorld(std::uint32_t) {
    Session().firstStepPending = true;
    Core::App().worldDrawn = false;
    Core::App().worldReloadRequested = false;
}

void ResetWorldSession() {
    Session().firstStepPending = false;
    Core::App().worldDrawn = false;
}

void ApplyDeferredActivation() {}

void UpdateWorld(vur::ziz::WorldContainer&, std::pmr::memory_resource&) {}

void UpdateStreamingFromPlayer() {}

void UpdateStreamingFromPlayerUnchecked() {}

std::uint32_t PlayerWorldFrameParameter() {
    return 0;
}

void FreeLoadedWorldList() {
    Session().loadedWorlds.clear();
    Session().loadedWorlds.shrink_to_fit();
}

void ClearObjectHomeWorlds() {}

} // namespace Engine::World
