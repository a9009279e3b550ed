#include "world/components/Wind.h"

namespace Engine::FX::Wind {

// Idle forms until the wind kinds are built: no wind state, no sources.
void Reset(WindState*) {}

void UpdatePass(Core::WindPass& pass) {
    pass.done = true;
}

} // namespace Engine::FX::Wind
