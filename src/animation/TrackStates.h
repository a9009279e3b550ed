// Animation track states and the deserializers of animation data that loaders queue. Animation is not
// built yet: a track state only holds its channel-set slot and its two time values, and the channel-set
// and animation-set deserializers load nothing (their request slots stay null).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Resource {
class GameResourceLoader;
}

namespace Engine::Animation {

struct ChannelSet;

struct TrackState {
    ChannelSet* channelSet = nullptr; // the result slot of a channel-set request
    float times[2] = {};
};

// A new track state, kept in TrackStates() until released.
TrackState* CreateTrackState();
std::vector<std::unique_ptr<TrackState>>& TrackStates();

// Deserializers; null until animation data is read.
void* LoadChannelSet(Resource::GameResourceLoader& loader, std::uint32_t identity);
void* LoadAnimationSet(Resource::GameResourceLoader& loader, std::uint32_t identity);

} // namespace Engine::Animation
