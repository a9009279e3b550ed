#include "audio/requests/Levels.h"

#include "audio/requests/LevelTables.h"

#include <algorithm>

namespace Engine::Audio::Requests {
namespace {

constexpr std::int32_t LevelStep = 48128;
constexpr std::int32_t LastLevelSegment = 126;

std::int32_t CurvePoint(std::int32_t progress, std::int32_t curve) {
    if (curve < 0 || curve >= CurveCount)
        return FloorLevel;
    const std::int32_t entry = std::clamp(progress / 512, 0, 127);
    return FadeCurveTable[static_cast<std::size_t>(curve)][static_cast<std::size_t>(entry)];
}

} // namespace

std::int32_t CurveLevel(std::int32_t progress, std::int32_t curve) {
    return CurvePoint(progress, curve);
}

std::int32_t LevelToGain(std::int32_t level) {
    // The largest grid point -48128 i (i at most 126) at or above the level; the grid is even, so the
    // search is a division. Levels above 0 dB extend segment 0.
    const std::int32_t segment = level >= 0 ? 0
                                            : static_cast<std::int32_t>(std::min<std::int64_t>(
                                                  -std::int64_t{level} / LevelStep, LastLevelSegment));
    const auto k = static_cast<std::size_t>(segment);
    const std::int64_t scaled =
        LevelToGainSlopes[k] * std::int64_t{level} / 65536 + std::int64_t{LevelToGainIntercepts[k]};
    return static_cast<std::int32_t>(scaled >> 8);
}

std::int32_t GainToLevel(std::int32_t gain) {
    const std::int64_t y = std::int64_t{std::clamp(gain, 0, UnitGain)} * 100;
    // The last grid point above y (the grid descends); segment 0 when none is.
    const auto above =
        std::partition_point(GainGrid.begin(), GainGrid.end(), [y](std::int32_t grid) { return grid > y; });
    const auto k =
        above == GainGrid.begin() ? std::size_t{0} : static_cast<std::size_t>(above - GainGrid.begin() - 1);
    const std::int64_t level = GainToLevelSlopes[k] * y / 65536 + std::int64_t{GainToLevelIntercepts[k]};
    return static_cast<std::int32_t>(std::max<std::int64_t>(level, FloorLevel));
}

std::int32_t FadeLevel(std::int32_t progress, std::int32_t curve, std::int32_t from, std::int32_t to) {
    if (from == to)
        return to;
    const std::int32_t t = std::clamp(progress, 0, FullProgress);
    const bool up = from < to;
    const std::int64_t g = LevelToGain(CurvePoint(up ? t : FullProgress - t, curve));
    const std::int64_t ga = LevelToGain(from);
    const std::int64_t gb = LevelToGain(to);
    const std::int64_t r = up ? ga + (gb - ga) * g / 65536 : gb + (ga - gb) * g / 65536;
    return std::max(GainToLevel(static_cast<std::int32_t>(r)), FloorLevel);
}

} // namespace Engine::Audio::Requests
