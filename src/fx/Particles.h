// Particle systems as the world code sees them: the graphic object of type 11 that an object's visual
// shows, and the emitter set that runs it. The particle simulation itself is not built yet: the emitter
// set keeps only its state, and clearing, resetting or syncing it changes nothing else.
#pragma once

#include "resources/GraphicObjects.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

struct ParticleSystem : Resource::GraphicObject {
    ParticleSystem() : GraphicObject(Resource::GraphicParticles) {}
    std::uint32_t counts[2] = {};
    std::uint32_t thirdValue = 0;
    std::uint8_t flagByte = 0; // 0x80: the object joins the particle-draw list
};

namespace Particles {

struct EmitterSet {
    std::uint8_t active = 0;
    vur::ziz::GameObject* owner = nullptr;
    std::int32_t index = -1;
    std::uint32_t flags = 0;

    // Releases the set's emitter instances.
    static void Clear(EmitterSet* set);
    // Clears the set and marks it inactive.
    static void Shutdown(EmitterSet* set);
    static void Reset(EmitterSet* set, const std::uint32_t (&counts)[2], std::uint32_t value,
                      std::uint8_t flag);
};

// Creates the particle runtime of an object's type-11 visual when missing and reseeds it when the seed
// changed.
void SyncRuntime(vur::ziz::GameObject* object);

} // namespace Particles
} // namespace Engine::FX
