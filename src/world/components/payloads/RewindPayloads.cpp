/*
 * Links untyped rewind snapshots to the live payloads of an object. Each function looks up the
 * object's payload, casts the void pointer to that kind's snapshot type and leaves the work to the
 * payload. The casts are unchecked, so a snapshot may only be given back to the kind that recorded
 * it.
 */
#include "world/components/payloads/RewindPayloads.h"

#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/segmentchain/SegmentChain.h"

// The model instances' blend and the segment chains' playback snapshots (the chain deformation's
// playback lives in world/components/chaindeform/).

namespace Engine::World::ModelInstances {

void BlendRecorded(vur::ziz::GameObject& object, const std::shared_ptr<void>& from,
                   const std::shared_ptr<void>& to, float weight) {
    const auto* first = static_cast<const Snapshot*>(from.get());
    const std::shared_ptr<State> state = StateOf(object);
    if (!first || !state)
        return;
    const auto* second = static_cast<const Snapshot*>(to.get());
    // A missing second snapshot is passed on as null, with the weight unchanged; only the first
    // one is required.
    state->Blend(first->entries, second ? &second->entries : nullptr, weight);
}

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

std::shared_ptr<void> CapturePlaybackSnapshot(const vur::ziz::GameObject& object) {
    const Controller* chain = FindController(&object);
    if (!chain)
        return nullptr;
    // The caller gets shared ownership of a separate record, which still destroys itself correctly
    // through the void pointer.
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
