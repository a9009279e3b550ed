#include "fx/Particles.h"

namespace Engine::FX::Particles {

// Idle forms until the particle systems are built: an emitter set has no emitters to release or run.
void EmitterSet::Clear(EmitterSet*) {}

void EmitterSet::Shutdown(EmitterSet* set) {
    if (set)
        set->active = 0;
}

void EmitterSet::Reset(EmitterSet*, const std::uint32_t (&)[2], std::uint32_t, std::uint8_t) {}

void SyncRuntime(vur::ziz::GameObject*) {}

} // namespace Engine::FX::Particles
