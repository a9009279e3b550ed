/*
 * Hands out depth keys while the frame's shared budget lasts; the count must be reset for each
 * frame.
 */
#include "render/scene/SortKeys.h"

#include <algorithm>
#include <bit>

namespace Engine::Render {
namespace {

SortedDrawBudget sortedDraws;

} // namespace

SortedDrawBudget& SortedDraws() {
    return sortedDraws;
}

void ResetSortedDraws() {
    sortedDraws.count = 0;
}

bool TryAllocateSortKey(float depth, std::uint16_t& key) {
    if (!sortedDraws.enabled || sortedDraws.count >= MaxSortedDraws)
        return false;
    const float v = std::max(depth, 0.0f);
    // Bit patterns of non-negative floats rise with their value, so keys keep depth order: 1.0
    // gives 4064, 2.0 gives 4096.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v) >> 18;
    key = static_cast<std::uint16_t>(bits);
    if (bits >= 8192)
        return false;
    ++sortedDraws.count;
    return true;
}

} // namespace Engine::Render
