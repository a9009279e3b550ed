// The particle side of a world teardown: the recorded emitter transforms, the flag that records them and
// the generation counter of the particle walk. The particle simulation is not built yet, so nothing
// records transforms; the teardown still clears the record and moves the generation on.
#pragma once

#include <cstdint>

namespace Engine::FX::Particles {

struct EmitterHistory {
    bool recording = false;
    std::uint32_t walkGeneration = 0;
};

EmitterHistory& History();
// Forgets the recorded emitter transforms.
void ClearEmitterHistory();

} // namespace Engine::FX::Particles
