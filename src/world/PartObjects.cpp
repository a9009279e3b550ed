/*
 * Adds up key durations of a channel set's front channel, ignoring the other channels.
 */
#include "world/PartObjects.h"

#include "animation/ChannelSet.h"

namespace Engine::World {

std::uint16_t SumAnimationFrameCounts(const Animation::ChannelSet* set) {
    if (!set || set->channels.empty())
        return 0;
    const Animation::Channel& channel = set->channels.front();
    if (channel.keyCount == 0 || channel.keyCount > channel.keys.size())
        return 0;
    std::uint16_t sum = 0;
    // Each addition is cut back to 16 bits: 65535 plus 2 gives 1.
    for (std::uint32_t i = 0; i < channel.keyCount; ++i)
        sum = static_cast<std::uint16_t>(sum + channel.keys[i].duration);
    return sum;
}

} // namespace Engine::World
