// One draw put aside for the sorted transparency pass: an object (or an animation child of one) that the
// per-object draw deferred, or a particle system that the particle pass queued, with the transforms it
// was to be drawn with, its layer, its depth key and its place in the frame's queue order.
#pragma once

#include "render/dx9/world/PlacedTransform.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::FX::Particles {
struct Runtime;
}

namespace Engine::Render::DX9 {
struct OwnerDrawRecord;
}

namespace Engine::Render::AnimationChildren {

// How an animation child was posed when it was queued: the child (kept alive while the entry lives), its
// transform and its parent's, and a copy of the owner record the per-object draw had in its slot.
struct InstancePose {
    std::shared_ptr<vur::ziz::GameObject> child;
    DX9::PlacedTransform childTransform;
    DX9::PlacedTransform parentTransform;
    std::shared_ptr<const DX9::OwnerDrawRecord> ownerRecord; // the copy, when one was present
    std::uint8_t ownerRecordPresent = 0;
};

} // namespace Engine::Render::AnimationChildren

namespace Engine::Render::DX9 {

// What a caller knows of an animation child it defers: the child and the two transforms.
struct SortedPoseSource {
    vur::ziz::GameObject* child = nullptr;
    PlacedTransform childTransform;
    PlacedTransform parentTransform;
};

struct SortedDrawEntry {
    vur::ziz::GameObject* object = nullptr;
    std::shared_ptr<const AnimationChildren::InstancePose> pose;
    // The object's registry token when it was queued (0: the object is not a registered one).
    std::uint32_t objectToken = 0;
    std::weak_ptr<FX::Particles::Runtime> visualData; // particle entries
    std::uint8_t force = 0; // particle entries: draw even when the object's own draw is off
    PlacedTransform objectTransform;
    PlacedTransform parentMatrix;
    PlacedTransform stackMatrix;
    std::uint32_t renderFlags = 0;
    std::int32_t layer = 0;
    std::uint16_t depthKey = 0;
    std::uint32_t sequence = 0;
    std::uint8_t particle = 0;
};

// The pass's order: the higher layer first, then the farther (smaller key), then the later-queued.
inline bool SortedDrawsBefore(const SortedDrawEntry& a, const SortedDrawEntry& b) {
    if (a.layer != b.layer)
        return a.layer > b.layer;
    if (a.depthKey != b.depthKey)
        return a.depthKey < b.depthKey;
    return a.sequence > b.sequence;
}

} // namespace Engine::Render::DX9
