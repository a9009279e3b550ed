/*
 * Positions track states in time and changes the rates and weights of an object's layers. The
 * first channel of a state measures its time, and the first state of a group leads: the others are
 * placed at the same fraction of their own length. ObjectLayer lets objects with and without
 * animation slots go through the same code. Weight changes pass through StoreStateWeight, which
 * normalizes the group and then shares the rate out again.
 */
#include "animation/tracks/TrackTime.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/KeyRecordView.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "world/objects/GameObject.h"

#include <cmath>

namespace Engine::Animation {
namespace {

const Channel* FirstChannel(const TrackState* state) {
    if (!state || !state->set || state->set->channels.empty())
        return nullptr;
    return &state->set->channels.front();
}

bool HasFirstChannelKeys(const TrackState* state) {
    const Channel* channel = FirstChannel(state);
    return channel && KeyCount(*channel) != 0;
}

// NaN counts as equal to NaN here; otherwise setting a NaN rate again would always look like a
// change.
bool SameRate(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Weight i of a weight-key record (the record read as floats from its start); 0 where it ends.
float RecordWeight(const KeyRecord* key, std::uint64_t i) {
    float value = 0.0f;
    if (key)
        ViewOf(*key).Read(4 * i, value);
    return value;
}

// Does nothing when the weight is unchanged. In a group, a weight stored on the first state does
// not last, because NormalizeWeights replaces it with what the others leave.
void StoreStateWeight(TrackGroup& layer, float& mainRate, TrackState* state, float w) {
    if (!state || state->weight == w)
        return;
    TrackState* first = layer.states[0];
    // A state marked Resync is moved to the first state's relative position before it becomes
    // audible in the blend: with the first at 1 s of 2 s, a state of 3 s starts at 1.5 s. If the
    // first has no length, the state stays where it is and the mark is still cleared.
    if (w != 0.0f && (state->flags & TrackFlags::Resync) && TrackState::IsLive(state)) {
        const float firstLength = TrackState::FirstChannelLength(first);
        if (firstLength != 0.0f) {
            if (first->flags & TrackFlags::Flag40)
                TrackState::SetToEnd(state);
            else
                TrackState::SetTime(state, TrackState::Elapsed(first) / firstLength *
                                               TrackState::FirstChannelLength(state));
        }
        state->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
    }
    state->weight = w;
    TrackGroup::NormalizeWeights(layer);
    DistributeLayerRate(layer.states, mainRate);
}

} // namespace

void TrackState::SetTime(TrackState* state, float t) {
    if (!state || !state->set)
        return;
    const std::size_t count = std::min(state->set->channels.size(), state->channelStates.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Channel& channel = state->set->channels[i];
        ChannelState& cs = state->channelStates[i];
        const std::uint32_t keys = KeyCount(channel);
        float left = t;
        cs.keyIndex = 0;
        cs.time = 0.0;
        for (std::uint32_t k = 0; k < keys; ++k) {
            cs.flags |= ChannelStateFlags::Done;
            const float d = KeySeconds(channel.keys[k]);
            if (left < d) {
                cs.keyIndex = static_cast<std::uint16_t>(k);
                cs.time = left;
                break;
            }
            cs.keyIndex = static_cast<std::uint16_t>(k + 1 < keys ? k + 1 : k);
            cs.time = 0.0;
            left -= d;
        }
    }
}

void TrackState::SetToEnd(TrackState* state) {
    if (!state || !state->set)
        return;
    const std::size_t count = std::min(state->set->channels.size(), state->channelStates.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Channel& channel = state->set->channels[i];
        ChannelState& cs = state->channelStates[i];
        const std::uint32_t keys = KeyCount(channel);
        if (keys == 0)
            continue;
        cs.keyIndex = static_cast<std::uint16_t>(keys - 1);
        std::uint32_t mapped = keys - 1;
        // The selector affects which key's duration is used, while keyIndex stays unmapped. With
        // index 3, offset 2 and count 4, the duration comes from key (3 + 2) mod 4 = 1.
        if ((channel.flags & ChannelFlags::Selector) && (cs.selector & 0xFFFF) != 0)
            mapped = MappedKeyIndex(channel, cs, keys - 1);
        cs.time = mapped < channel.keys.size() ? KeySeconds(channel.keys[mapped]) : 0.0f;
    }
}

// Reverses SetTime within the channel's length: key 1 at 0.2 s after a key of 0.5 s gives 0.7.
// After a seek past the end it gives the start of the last key, since SetTime rests there at time
// 0.
float TrackState::Elapsed(const TrackState* state) {
    const Channel* channel = FirstChannel(state);
    if (!channel || state->channelStates.empty())
        return 0.0f;
    const std::uint32_t keys = KeyCount(*channel);
    if (keys == 0)
        return 0.0f;
    const ChannelState& cs = state->channelStates.front();
    float seconds = 0.0f;
    for (std::uint32_t k = 0; k < cs.keyIndex && k < keys; ++k)
        seconds += KeySeconds(channel->keys[k]);
    return seconds + static_cast<float>(cs.time);
}

float TrackState::FirstChannelLength(const TrackState* state) {
    const Channel* channel = FirstChannel(state);
    if (!channel)
        return 0.0f;
    float seconds = 0.0f;
    const std::uint32_t keys = KeyCount(*channel);
    for (std::uint32_t k = 0; k < keys; ++k)
        seconds += KeySeconds(channel->keys[k]);
    return seconds;
}

// Index 0 is the main layer, 1 the cross-fade layer, 2 and 3 the layer slots; other indices give
// null. For an object without slots, index 0 is assembled in the caller's single, so the result
// lives no longer than that variable. Changes to the state reach the object, but changes to the
// rate stay in the copy.
TrackGroup* ObjectLayer(vur::ziz::GameObject& object, int index, TrackGroup& single) {
    ObjectAnimationState& play = object.animation.playback;
    switch (index) {
    case 0:
        if (HasAnimationSlots(object))
            return &play.mainLayer;
        single = TrackGroup{};
        single.states[0] = object.animation.trackState;
        single.rate = play.mainLayer.rate;
        return &single;
    case 1:
        return play.crossFadeLayer;
    case 2:
    case 3:
        return play.layerSlots[static_cast<std::size_t>(index - 2)];
    default:
        return nullptr;
    }
}

void SetLayerTime(vur::ziz::GameObject& object, int index, float t) {
    TrackGroup single;
    TrackGroup* layer = ObjectLayer(object, index, single);
    TrackState* first = layer ? layer->states[0] : nullptr;
    if (!first)
        return;
    TrackState::SetTime(first, t);
    const float length = TrackState::FirstChannelLength(first);
    // In the first game a first state without length gives an infinite fraction, which only the further
    // states see.
    if (Core::CurrentGame() == 0 || length != 0.0f)
        t = t / length;
    // From here on t is a fraction of the first state's length rather than seconds, unless that
    // length is 0 and the division was skipped.
    if (!(first->flags & TrackFlags::GroupOfEight))
        return;
    for (std::size_t i = 1; i < 8; ++i) {
        TrackState* state = layer->states[i];
        if (!HasFirstChannelKeys(state))
            continue;
        TrackState::SetTime(state, TrackState::FirstChannelLength(state) * t);
        // The state has just been placed, so a pending Resync would only move it again at its next
        // weight change.
        state->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
    }
}

// Works on a layer directly, with no object or game needed. A first state of length 0 makes t
// itself the fraction. An empty layer is left alone, as SetTime accepts null and IsGroup is then
// false.
void SetGroupTime(TrackGroup& layer, float t) {
    TrackState* first = layer.states[0];
    TrackState::SetTime(first, t);
    if (!layer.IsGroup())
        return;
    const float a = TrackState::FirstChannelLength(first);
    const float fraction = a != 0.0f ? t / a : t;
    for (std::size_t i = 1; i < 8; ++i) {
        TrackState* state = layer.states[i];
        if (!HasFirstChannelKeys(state))
            continue;
        TrackState::SetTime(state, TrackState::FirstChannelLength(state) * fraction);
        state->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
    }
}

void SetLayerRate(vur::ziz::GameObject& object, int index, float rate) {
    TrackGroup single;
    TrackGroup* layer = ObjectLayer(object, index, single);
    if (!layer)
        return;
    // For index 0 the layer may be the local copy, so the rate is written to the object's own
    // field.
    float& field = index == 0 ? object.animation.playback.mainLayer.rate : layer->rate;
    if (SameRate(field, rate))
        return;
    field = rate;
    DistributeLayerRate(layer->states, rate);
}

// Index 0 to 7 names a state of the main layer; an object without slots has just state 0.
void SetStateWeight(vur::ziz::GameObject& object, int index, float weight) {
    if (index < 0 || index >= 8)
        return;
    TrackGroup single;
    TrackGroup* layer = ObjectLayer(object, 0, single);
    if (!HasAnimationSlots(object) && index != 0)
        return;
    StoreStateWeight(*layer, object.animation.playback.mainLayer.rate,
                     layer->states[static_cast<std::size_t>(index)], weight);
}

void ApplyWeightKeys(vur::ziz::GameObject& object) {
    const SteppingContext& context = Context();
    if (!context.weightKey)
        return;
    TrackGroup single;
    TrackGroup* layer = ObjectLayer(object, 0, single);
    if (!layer->states[0] || !layer->IsGroup())
        return;
    const KeyRecord* next = context.nextWeightKey ? context.nextWeightKey : context.weightKey;
    const float f = context.weightFraction;
    // Float i of the record belongs to state i - 1, so floats 2 to 8 are read.
    for (std::uint64_t i = 8; i >= 2; --i) {
        const float w = f * RecordWeight(context.weightKey, i) + (1.0f - f) * RecordWeight(next, i);
        StoreStateWeight(*layer, object.animation.playback.mainLayer.rate, layer->states[i - 1], w);
    }
}

float ApplyEasing(float f, bool easeIn, bool easeOut) {
    if (easeIn && easeOut) {
        if (f < 0.5f)
            return 2.0f * f * f;
        if (f < 1.0f)
            return 1.0f - 2.0f * (1.0f - f) * (1.0f - f);
        return f;
    }
    if (easeIn)
        return f * f;
    if (easeOut)
        return 1.0f - (1.0f - f) * (1.0f - f);
    return f;
}

} // namespace Engine::Animation
