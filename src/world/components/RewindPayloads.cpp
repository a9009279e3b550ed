#include "world/components/RewindPayloads.h"

// Idle forms until the hanging chains, chain deformations, model instances and segment chains are built.
namespace Engine::World::Components {

bool ConstraintController::ApplyStateRecord(const std::uint8_t*, std::uint64_t) {
    return false;
}

ConstraintController* FindConstraintController(vur::ziz::GameObject*) {
    return nullptr;
}

} // namespace Engine::World::Components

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
