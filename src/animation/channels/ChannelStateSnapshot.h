// The record in which the time-rewind recorder keeps the channel states of an object's value animation;
// snapshot keys (key kind 0x0100) put them back.
#pragma once

#include <cstdint>
#include <vector>

namespace vur::anim {

struct AnimationChannelStateSnapshot {
    struct Entry {
        float time = 0.0f; // seconds inside the key
        std::uint16_t keyIndex = 0;
        std::uint16_t flags = 0;
    };
    std::vector<Entry> entries; // one per channel
};

} // namespace vur::anim
