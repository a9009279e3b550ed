// Animation channel sets: an object's channels with their key records and buffers.
#pragma once

namespace Engine::Animation {

struct ChannelSet {
    // Frees a channel set's channels, key records and buffers; null does nothing.
    static void Destroy(ChannelSet* set);
};

} // namespace Engine::Animation
