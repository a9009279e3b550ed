// The tables behind the integer level arithmetic, written by scripts/audio-level-tables: the twelve fade
// curves and the segments of the two conversions between levels and gains.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Audio::Requests {

// Curve k, entry i: the level (16.16 dB) at fade-in progress i / 128; -96 dB where a curve has no value.
extern const std::array<std::array<std::int32_t, 128>, 12> FadeCurveTable;
// Segment i covers levels from -48128 i down to -48128 (i + 1): gain x 2^24 =
// slope x level / 65536 + intercept. Segments 126 and 127 are zero.
extern const std::array<std::int32_t, 128> LevelToGainSlopes;
extern const std::array<std::int32_t, 128> LevelToGainIntercepts;
// The gain grid (gain x 100 at the levels -48128 i, descending) and segment i below grid point i: level =
// slope x y / 65536 + intercept.
extern const std::array<std::int32_t, 128> GainGrid;
extern const std::array<std::int32_t, 128> GainToLevelSlopes;
extern const std::array<std::int32_t, 128> GainToLevelIntercepts;

} // namespace Engine::Audio::Requests
