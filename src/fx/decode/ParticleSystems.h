// Particle systems (graphic objects of type 11): a versioned sequence of parameter words, flag words,
// modes, colours, bytes and six object references, read into the effects' parameter record
// (fx/Particles.h). Versions 1 to 32 are read; the second and third games read more than the first. A
// read past the data fails the whole record (it is destroyed); references already queued stay queued.
// The graphic-object loader reads them through its hooks (resources/RuntimeHooks.h).
#pragma once

#include "fx/Particles.h"
#include "resources/GraphicCursor.h"

#include <cstdint>

namespace Engine::Resource {

// The reader of type 11: the particle system, kept in the loaded particle systems' list; null (the record
// destroyed) when the data ends early or is invalid.
GraphicObject* ReadParticleObject(GraphicCursor& cursor, std::uint32_t version);

// Reads a u32 into the parameter of the number; false at the end of the data.
bool ReadParticleParameter(GraphicCursor& cursor, FX::ParticleSystem& system, std::uint32_t number);
// Reads the blend mode (1 to 6 kept, 8 to 10 become 7 to 9, anything else 0) and the shape mode (0 to 4
// kept, anything else 5).
bool ReadParticleModes(GraphicCursor& cursor, FX::ParticleSystem& system);
// Reads the key of reference 0 to 5. Reference 1 queues its game object into the emitter-object slot
// (key 0 queues nothing); the others take the key's handle and queue the object, for a valid key.
bool ReadParticleReference(GraphicCursor& cursor, FX::ParticleSystem& system, int index);
// Unpacks the state bytes of the flag words, applies the fixed adjustments (second integer 1, a capacity
// above 500 becomes 32, parameter 520 of the later games); false when parameter 520 is missing.
bool FinishParticleSystem(GraphicCursor& cursor, FX::ParticleSystem& system, bool firstGame);

} // namespace Engine::Resource
