#include "world/components/RewindPayloads.h"

#include "world/components/segmentchain/SegmentChain.h"

// Idle forms until the chain deformations and model instances are built.

namespace Engine::World::ChainDeformation {

void InterpolateSnapshot(const Animation::KeyRecord&, const Animation::KeyRecord*, vur::ziz::GameObject*,
                         float) {}

} // namespace Engine::World::ChainDeformation

namespace Engine::World::ModelInstances {

void BlendRecorded(vur::ziz::GameObject&, const std::shared_ptr<void>&, const std::shared_ptr<void>&, float) {
}

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

std::shared_ptr<void> CapturePlaybackSnapshot(const vur::ziz::GameObject& object) {
    const Controller* chain = FindController(&object);
    if (!chain)
        return nullptr;
    auto snapshot = std::make_shared<PlaybackSnapshot>();
    chain->CapturePlayback(*snapshot);
    return snapshot;
}

void RestorePlaybackSnapshot(vur::ziz::GameObject& object, const std::shared_ptr<void>& snapshot) {
    Controller* chain = FindController(&object);
    if (chain && snapshot)
        chain->RestorePlayback(*static_cast<const PlaybackSnapshot*>(snapshot.get()));
}

} // namespace Engine::World::SegmentChain
