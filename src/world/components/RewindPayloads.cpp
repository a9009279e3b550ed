#include "world/components/RewindPayloads.h"

// Idle forms until the chain deformations, model instances and segment chains are built.

namespace Engine::World::ChainDeformation {

void InterpolateSnapshot(const Animation::KeyRecord&, const Animation::KeyRecord*, vur::ziz::GameObject*,
                         float) {}

} // namespace Engine::World::ChainDeformation

namespace Engine::World::ModelInstances {

void BlendRecorded(vur::ziz::GameObject&, const std::shared_ptr<void>&, const std::shared_ptr<void>&, float) {
}

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

void RestorePlaybackSnapshot(vur::ziz::GameObject&, const std::shared_ptr<void>&) {}

} // namespace Engine::World::SegmentChain
