// One- and two-dimensional gradient noise over a fixed table that a linear congruential generator
// builds from the seed 1.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Math {

// 4096 bytes; other subsystems read the permutation and the gradients directly.
struct NoiseTable {
    std::uint32_t permutation[256]; // a shuffle of 0..255
    float gradient1[256];           // -1 to 0.99609375
    float gradient2[256][2];        // unit (gx, gy) pairs
};
static_assert(sizeof(NoiseTable) == 4096);
static_assert(offsetof(NoiseTable, gradient1) == 1024);
static_assert(offsetof(NoiseTable, gradient2) == 2048);

// Builds the table from its generator (the same bytes on every run).
NoiseTable BuildNoiseTable();
// The program's one table, built before its first read.
const NoiseTable& GlobalNoiseTable();

// Zero at every lattice point; period 256 along each axis; meant for inputs above -4096.
float Noise1D(float x);
float Noise2D(float x, float y);

} // namespace Engine::Math
