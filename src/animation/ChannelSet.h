// Animation channel sets: an object's channels with their key records and buffers. Only what the world
// reads is declared here: each channel's keys with their durations in frames.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Animation {

struct KeyRecord {
    std::uint16_t duration = 0; // frames at 60 per second
    std::uint16_t flags = 0;
};

struct Channel {
    std::vector<KeyRecord> keys;
    std::uint16_t keyCount = 0;
    std::uint16_t flags = 0;
};

struct ChannelSet {
    std::vector<Channel> channels;

    // Frees a channel set's channels, key records and buffers; null does nothing.
    static void Destroy(ChannelSet* set);
};

} // namespace Engine::Animation
