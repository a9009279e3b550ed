#include "world/components/RewindPayloads.h"

#include "world/components/modelinstances/ModelInstances.h"

// The model instances' blend, and the segment chain's idle form until it is built (the chain
// deformation's playback lives in world/components/chaindeform/).

namespace Engine::World::ModelInstances {

void BlendRecorded(vur::ziz::GameObject& object, const std::shared_ptr<void>& from,
                   const std::shared_ptr<void>& to, float weight) {
    const auto* first = static_cast<const Snapshot*>(from.get());
    const std::shared_ptr<State> state = StateOf(object);
    if (!first || !state)
        return;
    const auto* second = static_cast<const Snapshot*>(to.get());
    state->Blend(first->entries, second ? &second->entries : nullptr, weight);
}

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

void RestorePlaybackSnapshot(vur::ziz::GameObject&, const std::shared_ptr<void>&) {}

} // namespace Engine::World::SegmentChain
