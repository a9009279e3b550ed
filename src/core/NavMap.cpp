#include "core/NavMap.h"

namespace Engine::Core {

MapScreen& MapScreenRecord() {
    static MapScreen screen;
    return screen;
}

} // namespace Engine::Core

namespace Engine::Core::NavMap {

// Idle forms until the level-transition map sequence is built: it never runs.
bool IsRunning() {
    return false;
}

void Update() {}

void End() {}

} // namespace Engine::Core::NavMap
