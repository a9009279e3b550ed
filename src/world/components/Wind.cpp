#include "world/components/Wind.h"

namespace Engine::FX::Wind {

// Idle forms until the wind kinds are built: no wind state, no sources, no object wind records.
void Reset(WindState*) {}

void ResetObjectState(vur::ziz::GameObject*) {}

bool IsInitialized() {
    return false;
}

void UpdatePass(Core::WindPass& pass) {
    pass.done = true;
}

} // namespace Engine::FX::Wind
