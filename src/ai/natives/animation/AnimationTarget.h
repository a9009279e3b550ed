// What the animation natives share: the object's slot table and the set at an animation index, its
// playbacks (0 the main one, 1 to 3 the further ones) and the main playback's layers.
#pragma once

#include "ai/natives/objects/ObjectTarget.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"

#include <cstdint>

namespace Engine::AI::Natives::Animated {

using vur::ziz::GameObject;

// The set at an animation index of the object's current set list; null without slots, outside the list
// or for an empty slot.
inline Animation::AnimationSet* SetAt(const GameObject& o, std::int64_t index) {
    const Animation::AnimationSlots* slots = o.animation.playback.slots;
    if (!slots || index < 0 || static_cast<std::uint64_t>(index) >= slots->sets.size())
        return nullptr;
    return slots->sets[static_cast<std::size_t>(index)];
}

// Playback 0 to 3 (Animation::ObjectLayer); null for another index or a playback the object lacks (an
// all-ones pointer counts as none). single holds the main playback of an object without slots.
Animation::TrackGroup* Playback(GameObject& o, std::int32_t index, Animation::TrackGroup& single);

// The number of layers of the main playback: 8 when its first layer carries the group bit, 1 when it
// does not, 0 without a first layer. Without slots only the single state counts, as layer 0.
std::int32_t LayerCount(GameObject& o);
// Layer 0 to 7 of the main playback when it exists (its state set and its keys not empty), else null.
Animation::TrackState* ExistingLayer(GameObject& o, std::int32_t layer);

} // namespace Engine::AI::Natives::Animated
