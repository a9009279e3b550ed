/*
 * Keeps the weights and playback rates of a layer's track states consistent, and owns the layers
 * created on the heap. A layer plays one state or, when its first state carries the group flag, a
 * blend of eight in which the first state takes the weight the others leave. Rates are derived
 * from weights and lengths, so weights have to be settled before a rate is distributed. Heap
 * layers sit in one static list, and their track states are released before the layer itself is
 * erased.
 */
#include "animation/VectorGrowth.h"
#include "animation/channels/ChannelSet.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Engine::Animation {
namespace {

std::vector<std::unique_ptr<TrackGroup>>& HeapLayers() {
    static std::vector<std::unique_ptr<TrackGroup>> layers;
    return layers;
}

constexpr std::uint16_t Without(std::uint16_t flags, std::uint16_t bits) {
    return static_cast<std::uint16_t>(flags & ~bits);
}

} // namespace

// The flag on the first state decides for the whole layer; a layer without a first state is not a
// group.
bool TrackGroup::IsGroup() const {
    return states[0] && (states[0]->flags & TrackFlags::GroupOfEight);
}

// In a group each live state gets a rate proportional to its length, so that states of different
// lengths take equally long to play through, while the weighted average of the rates is x. With
// weights 0.5 and 0.5, lengths 30 and 60 and x = 60, the sum is 45 and the rates become 40 and 80.
void DistributeLayerRate(std::array<TrackState*, 8>& states, float x) {
    TrackState* first = states[0];
    if (!first)
        return;
    if (!(first->flags & TrackFlags::GroupOfEight)) {
        first->rate = x;
        return;
    }
    float sum = 0.0f;
    if (x != 0.0f) {
        for (const TrackState* state : states)
            if (TrackState::IsLive(state) && state->weight != 0.0f && state->length != 0)
                sum += state->weight * static_cast<float>(state->length);
    }
    // A rate of 0 stops the group; so does a group without a weighted length to share the rate over.
    const float perFrame = sum != 0.0f ? x / sum : 0.0f;
    // Live states of weight 0 were left out of the sum but still get a rate, so they keep pace
    // with the group.
    for (TrackState* state : states)
        if (state)
            state->rate = TrackState::IsLive(state) ? static_cast<float>(state->length) * perFrame : 0.0f;
}

// The first state of a group gets 1 minus the weights of the live others, and the heaviest state
// loses NotDominant. With others at 0.5 and 0.2 the first gets 0.3 and the 0.5 state is dominant;
// on a tie with the first state, the first wins.
void TrackGroup::NormalizeWeights(TrackGroup& layer) {
    TrackState* first = layer.states[0];
    if (!first)
        return;
    if (first->flags & TrackFlags::GroupOfEight) {
        float sum = 0.0f;
        TrackState* candidate = nullptr;
        float heaviest = 0.0f;
        for (std::size_t i = 1; i < 8; ++i) {
            TrackState* state = layer.states[i];
            if (!TrackState::IsLive(state))
                continue;
            state->flags |= TrackFlags::NotDominant;
            sum += state->weight;
            if (state->weight > heaviest) {
                heaviest = state->weight;
                candidate = state;
            }
        }
        first->weight = 1.0f - sum;
        if (candidate && candidate->weight > first->weight) {
            first->flags |= TrackFlags::NotDominant;
            candidate->flags = Without(candidate->flags, TrackFlags::NotDominant);
        } else {
            first->flags = Without(first->flags, TrackFlags::NotDominant);
        }
    }
    // The first state has no other state to follow, so its own first channel gives the time and
    // SetTime brings its remaining channels to it. At weight 0 the flag stays set for a later
    // call.
    if (first->weight != 0.0f && (first->flags & TrackFlags::Resync) && TrackState::IsLive(first) &&
        first->length != 0) {
        if (first->flags & TrackFlags::Flag40)
            TrackState::SetToEnd(first);
        else
            TrackState::SetTime(first, TrackState::Elapsed(first));
        first->flags = Without(first->flags, TrackFlags::Resync);
    }
}

// Puts the full weight on the first state and clears the keep marks of the others, so that a later
// SettleBoundWeights does not preserve their weights.
void TrackGroup::ResetToFirstTrack(TrackGroup& layer, float x) {
    TrackState* first = layer.states[0];
    if (!first)
        return;
    first->rate = x;
    first->weight = 1.0f;
    first->synchronisedWeighting = 0;
    first->flags = Without(first->flags, TrackFlags::NotDominant);
    if (!(first->flags & TrackFlags::GroupOfEight))
        return;
    for (std::size_t i = 1; i < 8; ++i) {
        TrackState* state = layer.states[i];
        if (!state)
            continue;
        state->weight = 0.0f;
        state->flags |= TrackFlags::NotDominant;
        state->keepWeight = 0;
        state->keepKeep = 0;
    }
}

void TrackGroup::Restart(TrackGroup& layer, float x, std::uint8_t* record) {
    const std::size_t count = layer.Count();
    for (std::size_t i = 0; i < count; ++i)
        ResetChannelStates(layer.states[i]);
    ResetToFirstTrack(layer, x);
    if (record)
        record[2] = 1;
}

// Seeks just the first state. The others are marked Resync and get their position in
// StoreStateWeight, once their weight changes to a value other than 0.
void TrackGroup::SetStartTime(TrackGroup& layer, float t) {
    if (!layer.states[0])
        return;
    TrackState::SetTime(layer.states[0], t);
    const std::size_t count = layer.Count();
    for (std::size_t i = 1; i < count; ++i)
        if (layer.states[i])
            layer.states[i]->flags |= TrackFlags::Resync;
}

// Rebinds the layer's states to the entry's channel sets while weights, rates and group membership
// carry over; false when there is no first state.
bool TrackGroup::BindEntry(TrackGroup& layer, float x, const AnimationSetEntry& entry, bool reset,
                           bool keep) {
    if (!layer.states[0])
        return false;
    const std::size_t count = layer.Count();
    for (std::size_t i = 0; i < count; ++i) {
        TrackState*& slot = layer.states[i];
        // Renewing zeroes the record, so the fields that outlive the binding are saved here. An
        // empty slot keeps these defaults and starts with weight 0. Resync and Flag40 are dropped
        // because the new state starts at its first keys.
        TrackState kept;
        if (slot) {
            kept.flags = Without(slot->flags, TrackFlags::Resync | TrackFlags::Flag40);
            kept.synchronisedWeighting = slot->synchronisedWeighting;
            kept.keepWeight = slot->keepWeight;
            kept.keepKeep = slot->keepKeep;
            kept.rate = slot->rate;
            kept.weight = slot->weight;
        }
        RenewTrackState(slot, entry.channelSets[i]);
        slot->flags = kept.flags;
        slot->synchronisedWeighting = kept.synchronisedWeighting;
        slot->keepWeight = kept.keepWeight;
        slot->keepKeep = kept.keepKeep;
        slot->rate = kept.rate;
        slot->weight = kept.weight;
    }
    layer.states[0]->synchronisedWeighting = 0;
    if (!keep)
        SettleBoundWeights(layer, reset);
    // Comes last because the shares depend on the new lengths as well as on the settled weights.
    DistributeLayerRate(layer.states, x);
    return true;
}

// A state keeps its weight through a binding while keepWeight is set, and keepWeight survives a
// reset when keepKeep is set. With others at 0.3 (kept) and 0.2 (not kept), the 0.2 is dropped and
// NormalizeWeights raises the first state to 0.7.
void TrackGroup::SettleBoundWeights(TrackGroup& layer, bool reset) {
    if (layer.IsGroup()) {
        for (std::size_t i = 1; i < 8; ++i) {
            TrackState* state = layer.states[i];
            if (!state)
                continue;
            if (reset && state->keepKeep == 0)
                state->keepWeight = 0;
            if (state->keepWeight == 0)
                state->weight = 0.0f;
        }
    }
    NormalizeWeights(layer);
}

TrackGroup* CreateHeapLayer() {
    std::vector<std::unique_ptr<TrackGroup>>& layers = HeapLayers();
    ReserveOneMore(layers);
    layers.push_back(std::make_unique<TrackGroup>());
    return layers.back().get();
}

void ReleaseLayerTrackStates(std::array<TrackState*, 8>& states, bool releaseSets) {
    if (!states[0])
        return;
    // Read before the loop, since its first pass destroys the state that holds the flag.
    const std::size_t count = (states[0]->flags & TrackFlags::GroupOfEight) ? 8 : 1;
    for (std::size_t i = 0; i < count; ++i) {
        TrackState*& state = states[i];
        if (!state)
            continue;
        if (releaseSets)
            ReleaseChannelSet(state->set);
        // During a stepping pass the state is only deferred and its channels may still be in use,
        // so their storage is left until the deferred states are destroyed.
        if (SteppingCount() == 0)
            std::vector<ChannelState>().swap(state->channelStates);
        DestroyTrackState(state);
    }
}

// The caller's pointer becomes null in every case. Null, the all-ones pointer value and layers not
// in the list are otherwise ignored, so a layer embedded in an object is not freed here.
void DestroyHeapLayer(TrackGroup*& layer, bool releaseSets) {
    TrackGroup* doomed = layer;
    layer = nullptr;
    if (!doomed || reinterpret_cast<std::uintptr_t>(doomed) == ~std::uintptr_t{0} ||
        !IsRegisteredHeapLayer(doomed))
        return;
    ReleaseLayerTrackStates(doomed->states, releaseSets);
    std::vector<std::unique_ptr<TrackGroup>>& layers = HeapLayers();
    layers.erase(
        std::find_if(layers.begin(), layers.end(),
                     [doomed](const std::unique_ptr<TrackGroup>& owned) { return owned.get() == doomed; }));
}

// Compares addresses without reading through the pointer, so it can be asked about a layer that no
// longer exists.
bool IsRegisteredHeapLayer(const TrackGroup* layer) {
    const std::vector<std::unique_ptr<TrackGroup>>& layers = HeapLayers();
    return std::any_of(layers.begin(), layers.end(),
                       [layer](const std::unique_ptr<TrackGroup>& owned) { return owned.get() == layer; });
}

std::size_t HeapLayerCount() {
    return HeapLayers().size();
}

} // namespace Engine::Animation
