// Fade curves and integer level arithmetic. Levels are 16.16 dB (65536 = 1 dB, -96 dB the floor), gains
// 16.16 linear (65536 = 1.0), fade progress a 16.16 fraction (0 start, 65536 end). Integer only: table
// lookups, searches over 128 entries and 64-bit products.
#pragma once

#include <cstdint>

namespace Engine::Audio::Requests {

inline constexpr std::int32_t FloorLevel = -96 * 65536;
inline constexpr std::int32_t UnitGain = 65536;
inline constexpr std::int32_t FullProgress = 65536;
inline constexpr std::int32_t CurveCount = 12;

// The level of curve 0..11 at the progress (entry progress / 512, limited to 0..127); -96 dB for another
// curve. Also known as FadeCurveGain.
std::int32_t CurveLevel(std::int32_t progress, std::int32_t curve);
// The level of a fade from one level to another at the progress: the curve shapes the gain between the two
// levels, and a fade down runs the curve backwards. The to level when both are equal.
std::int32_t FadeLevel(std::int32_t progress, std::int32_t curve, std::int32_t from, std::int32_t to);
// 16.16 level to 16.16 gain; 0 at and below -92.53125 dB.
std::int32_t LevelToGain(std::int32_t level);
// 16.16 gain (limited to 0..1) to 16.16 level, never below -96 dB.
std::int32_t GainToLevel(std::int32_t gain);

} // namespace Engine::Audio::Requests
