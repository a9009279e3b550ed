// What rewind playback gives back to modifier payloads through animation event keys: the hanging chain's
// state record (kind 20, world/components/hangingchain/), the first game's chain-deformation snapshots
// (kind 29, world/components/chaindeform/), model-instance snapshots (kind 31,
// world/components/modelinstances/) and segment-chain snapshots (kind 48, world/components/segmentchain/).
#pragma once

#include "world/components/hangingchain/ConstraintController.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {
struct KeyRecord;
}

namespace Engine::World::ChainDeformation {

// First game: the object's chain positions between the snapshots of two recorded entries after `seconds`
// of the first (all of the second when the first lasts no time); nothing when either entry has no
// snapshot or a snapshot of another point count.
void InterpolateSnapshot(const Animation::KeyRecord& from, const Animation::KeyRecord* to,
                         vur::ziz::GameObject* object, float seconds);

} // namespace Engine::World::ChainDeformation

namespace Engine::World::ModelInstances {

// The object's kind-31 instances blended between two recorded snapshots (ModelInstances::Snapshot) by the
// weight (0 the first); nothing without a first snapshot or a kind-31 payload.
void BlendRecorded(vur::ziz::GameObject& object, const std::shared_ptr<void>& from,
                   const std::shared_ptr<void>& to, float weight);

} // namespace Engine::World::ModelInstances

namespace Engine::World::SegmentChain {

// The playback snapshot of the object's kind-48 segment chain; empty when it has none.
std::shared_ptr<void> CapturePlaybackSnapshot(const vur::ziz::GameObject& object);
// Writes a recorded playback snapshot back into the object's kind-48 segment chain when their segment
// counts agree.
void RestorePlaybackSnapshot(vur::ziz::GameObject& object, const std::shared_ptr<void>& snapshot);

} // namespace Engine::World::SegmentChain
