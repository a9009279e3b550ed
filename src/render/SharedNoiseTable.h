// The renderers' fixed noise tables, built from the program's linear congruential generator started at 1
// (core/Random.h), so noise and distortion look the same on every run: the shared 64 x 64 table of
// two-byte texels (4096 values, read as a distortion texture) and the float table of the Direct3D 9
// world pass. The gradient noise table of core/math/Noise.h is the third.
#pragma once

#include <cstdint>

namespace Engine::Render {

inline constexpr std::uint32_t SharedNoiseTableSize = 4096;
inline constexpr std::uint32_t FloatNoiseTableSize = 256;

// The 4096 texels, low byte and high byte from two successive generator states; built on the first call
// (thread-safe).
const std::uint16_t* SharedNoiseTable();

// Clears and refills the 256 floats in -0.5..0.5 (the second half mirrors the first) and returns them.
// Main thread.
const float* BuildNoiseTable1024();

} // namespace Engine::Render
