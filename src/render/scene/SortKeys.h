// Depth keys of the depth-sorted draws of a frame: at most 513 a frame.
#pragma once

#include <cstdint>

namespace Engine::Render {

inline constexpr std::uint32_t MaxSortedDraws = 513;

struct SortedDrawBudget {
    std::uint32_t count = 0; // draws given a key this frame
    bool enabled = false;    // set by the renderer start
};

// The process-wide state (main thread).
SortedDrawBudget& SortedDraws();
// The frame builders' and the renderer start's reset: no key given yet (the enable flag is kept).
void ResetSortedDraws();

// key = the bits of max(v, 0) >> 18, written even when refused; true while the budget lasts and the key
// is below 8192.
bool TryAllocateSortKey(float depth, std::uint16_t& key);

} // namespace Engine::Render
