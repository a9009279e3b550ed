/*
 * Turns playback and layer numbers from scripts into pointers, giving null for a number out of
 * range; ExistingLayer takes its upper bound from LayerCount.
 */
#include "ai/natives/animation/AnimationTarget.h"

#include "animation/channels/ChannelSet.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackTime.h"

namespace Engine::AI::Natives::Animated {

using Animation::TrackGroup;
using Animation::TrackState;

TrackGroup* Playback(GameObject& o, std::int32_t index, TrackGroup& single) {
    if (index < 0 || index > 3)
        return nullptr;
    TrackGroup* group = Animation::ObjectLayer(o, index, single);
    if (reinterpret_cast<std::uintptr_t>(group) == ~std::uintptr_t{0})
        return nullptr;
    return group;
}

std::int32_t LayerCount(GameObject& o) {
    const TrackState* first = Animation::MainTrackState(o);
    if (!first)
        return 0;
    // The group bit is ignored without slots, so ExistingLayer then accepts layer 0 alone and
    // never indexes the states array.
    if (!Animation::HasAnimationSlots(o))
        return 1;
    return (first->flags & Animation::TrackFlags::GroupOfEight) ? 8 : 1;
}

TrackState* ExistingLayer(GameObject& o, std::int32_t layer) {
    if (layer < 0 || layer >= LayerCount(o))
        return nullptr;
    TrackState* state = layer == 0 ? Animation::MainTrackState(o)
                                   : o.animation.playback.mainLayer.states[static_cast<std::size_t>(layer)];
    // Order matters: the state must be live before its set is read, and a channel must exist
    // before front() is called. Only the first channel's keys are checked.
    if (!TrackState::IsLive(state) || state->set->channels.empty() ||
        state->set->channels.front().keys.empty())
        return nullptr;
    return state;
}

} // namespace Engine::AI::Natives::Animated
