#include "animation/tracks/TrackStateCopy.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetCopy.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ValueChannels.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/GameObject.h"

#include <utility>
#include <vector>

namespace Engine::Animation {
namespace {

// Destroys a state of the object's own, with the use of its set when its owner holds one.
void DestroyOwnState(TrackState*& state, bool releaseSet) {
    if (!state)
        return;
    if (releaseSet)
        ReleaseChannelSet(state->set);
    state->set = nullptr;
    DestroyTrackState(state);
}

} // namespace

TrackState* CopyTrackState(const TrackState& from) {
    // The channel states are copied before the state is registered, so that a failed copy leaves none.
    std::vector<ChannelState> channelStates = from.channelStates;
    TrackState* state = CreateTrackState();
    state->set = from.set;
    state->channelStates = std::move(channelStates);
    state->flags = from.flags;
    state->synchronisedWeighting = from.synchronisedWeighting;
    state->keepWeight = from.keepWeight;
    state->keepKeep = from.keepKeep;
    state->length = from.length;
    state->rate = from.rate;
    state->weight = from.weight;
    state->secondWeight = from.secondWeight;
    return state;
}

TrackState* CopyModelInstanceState(const TrackState* from) {
    if (!from)
        return CreateModelInstanceState();
    TrackState* state = CopyTrackState(*from);
    try {
        // A record whose set never loaded gets an empty set of its own, as a new record has.
        const ChannelSet empty;
        state->set = DeepCopyChannelSet(from->set ? *from->set : empty);
    } catch (...) {
        DestroyTrackState(state);
        throw;
    }
    return state;
}

void CopyObjectTrackStates(vur::ziz::GameObject& copy, const vur::ziz::GameObject& templateObject) {
    vur::ziz::AnimationState& animation = copy.animation;
    const vur::ziz::AnimationState& from = templateObject.animation;
    if (!animation.playback.slots) {
        DestroyOwnState(animation.trackState, true);
        if (!from.trackState)
            return;
        animation.trackState = CopyTrackState(*from.trackState);
        if (ChannelSet* set = animation.trackState->set)
            ++set->referenceCount;
        return;
    }
    TrackGroup& layer = animation.playback.mainLayer;
    for (TrackState*& state : layer.states)
        DestroyOwnState(state, false);
    const TrackGroup& source = from.playback.mainLayer;
    if (!source.states[0])
        return;
    const std::size_t count = source.Count();
    for (std::size_t i = 0; i < count; ++i)
        if (source.states[i])
            layer.states[i] = CopyTrackState(*source.states[i]);
}

} // namespace Engine::Animation
