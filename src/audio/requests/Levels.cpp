#include "audio/requests/Levels.h"

#include "audio/requests/LevelTables.h"

#include <algorithm>
#include <array>
#include <bit>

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

// Where the search over the descending gain grid starts for a gain x 100: buckets by the position of the
// leading bit and the four bits after it (a bucket spans about 0.53 dB, less than a grid step), each with
// the number of grid points above its largest value; a few steps without branches finish the count.
struct GridIndex {
    static constexpr std::size_t Buckets = 16 + 19 * 16;
    std::array<std::uint8_t, Buckets> start{};
    std::array<std::int64_t, 129> grid{}; // the grid with a last entry below every value
    std::size_t steps = 0;
};

std::size_t BucketOf(std::int64_t y) {
    const auto value = static_cast<std::uint64_t>(y);
    const int width = std::bit_width(value);
    if (width <= 4)
        return static_cast<std::size_t>(value);
    return 16 + static_cast<std::size_t>(width - 5) * 16 + ((value >> (width - 5)) & 15);
}

std::size_t CountAbove(std::int64_t y) {
    std::size_t count = 0;
    while (count < GainGrid.size() && GainGrid[count] > y)
        ++count;
    return count;
}

const GridIndex& Index() {
    static const GridIndex index = [] {
        GridIndex built;
        for (std::size_t k = 0; k < GainGrid.size(); ++k)
            built.grid[k] = GainGrid[k];
        built.grid.back() = -1;
        for (std::int64_t y = 0; y < 16; ++y)
            built.start[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(CountAbove(y));
        for (int width = 5; width <= 23; ++width)
            for (std::int64_t m = 0; m < 16; ++m) {
                const std::int64_t low = (16 + m) << (width - 5);
                const std::int64_t high = ((17 + m) << (width - 5)) - 1;
                const std::size_t fewest = CountAbove(high);
                built.start[BucketOf(low)] = static_cast<std::uint8_t>(fewest);
                built.steps = std::max(built.steps, CountAbove(low) - fewest);
            }
        return built;
    }();
    return index;
}

// The number of grid points above y (0..128).
std::size_t GridPointsAbove(std::int64_t y) {
    const GridIndex& index = Index();
    std::size_t count = index.start[BucketOf(y)];
    for (std::size_t step = 0; step < index.steps; ++step)
        count += index.grid[count] > y ? 1 : 0;
    return count;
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
    const std::size_t above = GridPointsAbove(y);
    const std::size_t k = above == 0 ? 0 : above - 1;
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
