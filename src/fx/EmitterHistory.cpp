#include "fx/EmitterHistory.h"

namespace Engine::FX::Particles {

EmitterHistory& History() {
    static EmitterHistory history;
    return history;
}

void ClearEmitterHistory() {}

} // namespace Engine::FX::Particles
