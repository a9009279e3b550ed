#include "world/packs/SessionRequests.h"

#include "core/AppState.h"

namespace Engine::World {

std::uint32_t& PendingObjectKey() {
    static std::uint32_t key = 0;
    return key;
}

// The shell's one restart request, which the world step and the frame act on.
bool& RestartRequested() {
    return Core::App().worldResetRequested;
}

} // namespace Engine::World
