/*
 * Owns the track states in one process-wide list; both deserializers return null.
 */
#include "animation/TrackStates.h"

namespace Engine::Animation {

std::vector<std::unique_ptr<TrackState>>& TrackStates() {
    static std::vector<std::unique_ptr<TrackState>> states;
    return states;
}

// The returned pointer stays valid when the vector grows, since only the unique_ptrs move.
TrackState* CreateTrackState() {
    TrackStates().push_back(std::make_unique<TrackState>());
    return TrackStates().back().get();
}

void* LoadChannelSet(Resource::GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

void* LoadAnimationSet(Resource::GameResourceLoader&, std::uint32_t) {
    return nullptr;
}

} // namespace Engine::Animation
