// The one particle record of the engine and the global array that holds every live particle of every
// particle system: 15360 records in 480 blocks of 32, handed to emitter instances as runs of whole blocks
// (fx/particles/ParticlePool.h).
//
// How the renderers' sprite quads read a particle:
//   the two life values   phaseTimeLeft and phaseRate (their product runs from 1 to 0 over a phase)
//   size x and y          drawSize and radius (equal when the definition's one-size flag is set)
//   UV mode               variant
//   own orientation       held (a script that sets the orientation also holds the particle still)
//   fade mode             phase
// A quad's system is an emitter instance's slot range (allocated, count, first block) with the instance's
// emitter transform; its effect is the definition (its primary and extended flag words).
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

namespace Engine::FX::Particles {

// Life phases.
inline constexpr std::uint8_t PhaseFadeIn = 0;
inline constexpr std::uint8_t PhaseLife = 1;
inline constexpr std::uint8_t PhaseFadeOut = 2;

// A plain record: the emission and stepping code and the renderers read its fields directly, and
// compaction copies it whole. The global array starts all zero; a spawned record gets SpawnDefaults().
struct Particle {
    Math::Vec3 position;
    Math::Vec3 velocity;         // units per second
    Math::Vec3 pushAcceleration; // only x and y are ever added to
    float phaseTime;             // flutter and spin clock; pushers write an agitation value into it
    std::uint32_t frozenColor;   // kept by a forced fade-out
    float orientation[4];        // quaternion x, y, z, w
    float phaseRate;             // 1 / the current phase's duration, 0 when that is not positive
    float phaseTimeLeft;
    float drawSize;
    float radius;
    // Bits 22-31: angle in 1024 steps per turn; bits 0-14: spin in 65536 steps per turn; bit 15: spin sign.
    std::uint32_t rotation;
    std::uint8_t spriteFrame;
    std::uint16_t spriteTicks;
    std::uint8_t backwards; // a ping-pong animation runs backwards
    double frameStepTime;
    double frameStepScaledTime;
    double tickFraction;
    std::uint8_t variant; // 0..3
    std::uint8_t meshPart;
    std::uint16_t meshTriangle;
    std::uint8_t barycentric[3]; // corner weights 0..255
    float normalOffset;
    Math::Vec3 normal;
    std::uint8_t onMesh;
    std::int16_t boneOffset[3]; // bone-space position times 32767
    std::uint8_t bone;
    std::uint8_t onBone;
    std::uint8_t hasNormal;
    std::uint8_t held;
    std::uint8_t colorFrozen;
    std::uint8_t forceMark; // the first game's force fields
    std::uint8_t skipLife;  // fade-in is followed directly by fade-out
    std::uint8_t phase;
};

// A particle of the first game's spiral field moves by the field alone; its velocity holds the spiral's
// state: x the spiral scale, y the spiral angle, z the height.
inline float& SpiralScale(Particle& p) {
    return p.velocity.x;
}
inline float& SpiralAngle(Particle& p) {
    return p.velocity.y;
}
inline float& SpiralHeight(Particle& p) {
    return p.velocity.z;
}

// Every field 0 except the orientation's w (1) and the phase (life).
constexpr Particle SpawnDefaults() {
    Particle p{};
    p.orientation[3] = 1.0f;
    p.phase = PhaseLife;
    return p;
}

inline constexpr std::uint32_t PoolSize = 15360;
inline constexpr std::uint32_t BlockSize = 32;
inline constexpr std::uint32_t BlockCount = PoolSize / BlockSize; // 480
inline constexpr std::uint32_t MaskWords = BlockCount / 32;       // 15

// Record block * 32 + index.
struct ParticleArray {
    Particle records[PoolSize];
};

// Bit k of word j is block j * 32 + k; set means used.
struct BlockMask {
    std::uint32_t words[MaskWords];
};

} // namespace Engine::FX::Particles
