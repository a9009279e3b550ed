// What the world reads of an object's animation parts.
#pragma once

#include <cstdint>

namespace Engine::Animation {
struct ChannelSet;
}

namespace Engine::World {

// The sum, with 16-bit wrap-around, of the first channel's key durations; 0 without a set, channels or
// keys, or when the channel's key count exceeds its key records.
std::uint16_t SumAnimationFrameCounts(const Animation::ChannelSet* set);

} // namespace Engine::World
