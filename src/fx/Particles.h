// Particle systems as the world code sees them: the graphic object of type 11 that an object's visual
// shows, and the emitter set that runs it. The particle simulation itself is not built yet: the emitter
// set keeps only its state, and clearing, resetting or syncing it changes nothing else.
#pragma once

#include "resources/GraphicObjects.h"
#include "resources/Handles.h"

#include <cstddef>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX {

// The parameter record of a particle system (graphic object of type 11), as its resource fills it. The
// parameter words are kept by their parameter number (64 to 520 in steps of 4).
struct ParticleSystem : Resource::GraphicObject {
    static constexpr std::uint32_t FirstParameter = 64;
    static constexpr std::uint32_t LastParameter = 520;
    static constexpr std::size_t ParameterCount = (LastParameter - FirstParameter) / 4 + 1;

    // One of the six objects a system names: its key as stored and, for every reference but the
    // emitter object, a handle that binds once the object is loaded.
    struct Reference {
        std::uint32_t key = 0;
        Resource::References::HandlePtr handle;
    };

    ParticleSystem() : GraphicObject(Resource::GraphicParticles) {}
    std::uint32_t counts[2] = {};
    std::uint32_t thirdValue = 0;
    std::uint8_t flagByte = 0; // 0x80: the object joins the particle-draw list

    std::uint32_t capacity = 0;
    std::uint32_t flagsA = 0;
    std::uint32_t flagsB = 0;
    std::uint8_t stateBytes[8] = {}; // from bits 6, 7, 18, 22, 23, 20, 16 and 25 of flag word A
    std::uint8_t flagBytesB[2] = {}; // from bits 3 and 6 of flag word B
    std::uint8_t blendMode = 0;
    std::uint8_t shapeMode = 0;
    std::uint32_t parameters[ParameterCount] = {};
    std::uint32_t parameter264Copy = 0; // the first game's companion of parameter 264
    std::uint32_t colours[4] = {};
    std::uint32_t extensions[4] = {};
    std::uint8_t byteFields[5] = {};
    std::uint8_t extraByte = 0;
    std::int32_t integerValue = -1;
    std::int32_t secondInteger = 0;
    Reference references[6];
    vur::ziz::GameObject* emitterObject = nullptr; // reference 1
    std::uint16_t referenceValues[3] = {};         // after references 3, 4 and 5

    // The word of a parameter number (64 to 520, a multiple of 4).
    std::uint32_t& Parameter(std::uint32_t number) { return parameters[(number - FirstParameter) / 4]; }
    std::uint32_t Parameter(std::uint32_t number) const { return parameters[(number - FirstParameter) / 4]; }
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
