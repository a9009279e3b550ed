// Birth of a particle: everything the emission loop hands over for one emission, and the code that gives
// a freshly spawned record its life phases, sizes, phase, position, velocity, rotations and colours. The
// random draws happen in a fixed number and order (fx/particles/Draws.h).
#pragma once

#include "core/math/Vector.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Records.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::FX::Particles {

// Where the emitter stands for one particle: its world rotation-and-scale rows and the particle's
// emission point on the emitter's path.
struct EmitterFrame {
    Math::Vec3 rows[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Math::Vec3 origin;
};

// What one emission emits from, built by the emitting code.
struct EmissionContext {
    vur::ziz::GameObject* source = nullptr;     // the emitting object
    const Resource::MeshRecord* mesh = nullptr; // the source's mesh
    std::span<const float> positions;           // three floats per vertex to emit from; empty for none
    // Particles that stick to a bone: the transform their positions are taken into, and the bone index.
    const World::TransformValue* target = nullptr;
    std::uint8_t targetByte = 0;

    // The vertices that both the mesh and the positions hold.
    std::uint32_t VertexCount() const;
};

// The definition's parts and decoded flags for every particle of one emission.
struct SpawnContext {
    ShapeRecord shape;
    LifeTiming timing;
    StepParameters motion; // holds the three rotation ranges
    ColorRecord colors;
    SpawnFlags flags;
    StepFlags stepFlags;
    ColorFlags colorFlags;
    bool firstGame = false;
};

// Fills a spawned particle: colours into the colour entry (when given), life phases, draw size and radius,
// random phase and variant, position (mesh, or the shape in the frame), bone offset, velocity and
// rotations (the extra two into the rotation entry, when given).
void InitializeParticle(const EmissionContext& context, Particle& particle, RotationEntry* rotationEntry,
                        ColorEntry* colorEntry, const EmitterFrame& frame, const SpawnContext& spawn,
                        const Math::Vec3& emitterVelocity, bool bloodEnabled);
// Clears the phase state and starts the first phase whose drawn duration is not 0: fade-in (tried only when
// its maximum is not 0), life, then fade-out (tried only when its maximum is not 0); a particle whose
// durations are all 0 stays in life with no time left.
void StartLifePhases(Particle& particle, const LifeTiming& timing);
// Angle in the top 10 bits (1024 steps per turn), spin sign in bit 15 and magnitude in bits 0-14 (65536
// steps per turn); two draws.
std::uint32_t PackRotation(const RotationRange& range);
// x converted to an unsigned 32-bit integer: 0 when not finite, else trunc(x) modulo 2^32.
std::uint32_t WrapToUInt32(double x);
// The particle's four colours: the minimum colours, or blends toward the maximum ones by one or four
// draws; then the blood re-tint while blood is off.
void PickColors(std::uint32_t (&out)[4], const ColorRecord& record, const ColorFlags& flags,
                bool bloodEnabled);
// One channel of the re-tint, from the hue in degrees (the low byte of the truncated value).
std::uint8_t HueChannel(double m1, double m2, double hue);

} // namespace Engine::FX::Particles
