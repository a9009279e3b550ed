// The global particle array, its block mask, and the slot range through which an emitter instance owns a
// run of consecutive 32-particle blocks: reserving the run (first fit), spawning into it, removing from it
// and giving it back.
#pragma once

#include "fx/particles/Particle.h"
#include "world/components/wave/WaveDeformation.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::Particles {

// Per-particle side entries of an instance, one per slot of its range.
struct RotationEntry {
    std::uint32_t rotations[2] = {}; // the two extra packed rotations
};
struct ColorEntry {
    std::uint32_t colors[4] = {};
};
// The wave-deformation copies of a particle's template object, built for the template with the token.
struct ItemEntry {
    std::uint32_t ownerToken = 0;
    std::vector<WaveDeformation::Deformer> records;
};
static_assert(sizeof(RotationEntry) == 8 && sizeof(ColorEntry) == 16);

// The live particles of the range are its first `count` records.
struct SlotRange {
    std::uint32_t capacity = 0;
    std::uint16_t count = 0;
    std::vector<RotationEntry> rotations; // empty when the instance keeps none
    std::vector<ColorEntry> colors;       // empty when the instance keeps none
    std::vector<ItemEntry> items;
    std::uint16_t firstBlock = 0;
    std::uint16_t blockCount = 0;
    std::uint8_t allocated = 0;
    std::uint8_t allocatedCopy = 0; // cleared together with allocated

    // Gives the blocks back (clearing their mask bits), sets capacity and count to 0 and frees the side
    // entries and the item entries with their lists.
    void Release();
    // Record i of the range (i below capacity).
    Particle& At(std::uint32_t i) const;
};

namespace ParticlePool {

// The global array (Particles() gives it); SlotRange::At reads it inline, as the stepping loops ask for every
// particle.
extern ParticleArray storage;

ParticleArray& Particles();
BlockMask& Mask();
// Every record and every mask bit back to 0 (the engine core's set-up).
void Clear();
// Reserves ceil(n / 32) consecutive blocks, the lowest-numbered run that fits (first fit, across mask
// words), for n particles, with a rotation and a colour entry per particle when asked. True when the
// range holds blocks; an allocated range stays as it is. n of 0 or above the pool size, or no run long
// enough, fails with the mask untouched.
bool AllocateRange(SlotRange& range, std::uint32_t n, bool withRotations, bool withColors);

} // namespace ParticlePool

inline Particle& SlotRange::At(std::uint32_t i) const {
    return ParticlePool::storage.records[std::uint32_t{firstBlock} * BlockSize + i];
}

namespace Emitter {

// The next record of the range reset to the spawn defaults (count grows by one), or null when the range
// is not allocated or full.
Particle* SpawnParticle(SlotRange& range);
// Moves the last live particle (and its side entries) into slot i and shortens the range by one; the order
// of the survivors is not kept.
void RemoveParticle(SlotRange& range, std::uint32_t i);

} // namespace Emitter
} // namespace Engine::FX::Particles
