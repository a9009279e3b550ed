// The rift's dust volume for GPU tests: a voxel as the bake computes it, evaluated on the CPU with the
// same hash and noise, and level 0 of the baked volume read back from the device.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

// Billow, cells at periods 4, 8 and 16 as UNORM bytes.
std::array<std::uint8_t, 4> ReferenceDustVoxel(std::uint32_t x, std::uint32_t y, std::uint32_t z);
// 64 x 64 x 64 voxels of 4 bytes, x fastest; empty (with a test failure) when the copy fails.
std::vector<std::uint8_t> ReadDustVolume();

} // namespace Karnwick::Testing
