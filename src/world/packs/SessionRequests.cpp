#include "world/packs/SessionRequests.h"

namespace Engine::World {

std::uint32_t& PendingObjectKey() {
    static std::uint32_t key = 0;
    return key;
}

bool& RestartRequested() {
    static bool requested = false;
    return requested;
}

std::uint32_t& LastLoadedWorldKey() {
    static std::uint32_t key = 0;
    return key;
}

bool& WorldReady() {
    static bool ready = false;
    return ready;
}

} // namespace Engine::World
