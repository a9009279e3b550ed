#include "world/components/RewindPayloads.h"

// Idle forms until the model instances and segment chains are built (the chain deformation's lives in
// world/components/chaindeform/).

namespace Engine::World::ModelInstances {

void BlendRecorded(vur::ziz::GameObject&, const std::shared_ptr<void>&, const std::shared_ptr<void>&, float) {
}

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

void RestorePlaybackSnapshot(vur::ziz::GameObject&, const std::shared_ptr<void>&) {}

} // namespace Engine::World::SegmentChain
