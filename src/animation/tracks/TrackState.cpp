#include "animation/tracks/TrackState.h"

#include "animation/VectorGrowth.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/PointSpans.h"
#include "fx/ObjectIndex.h"
#include "world/hierarchy/PartObjects.h"

#include <algorithm>

namespace Engine::Animation {
namespace {

// The registry keeps creation order with holes where states were destroyed; the index finds a state's
// entry, so that destroying one among many costs no search. Holes are squeezed out once they are the
// larger part.
struct Registry {
    std::vector<std::unique_ptr<TrackState>> entries;
    FX::ObjectIndex positions;
    std::size_t holes = 0;
    std::vector<std::unique_ptr<TrackState>> deferred;
    std::int32_t stepping = 0;
    std::uint64_t nextId = 0;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

void Compact(Registry& registry) {
    std::erase_if(registry.entries, [](const std::unique_ptr<TrackState>& entry) { return !entry; });
    registry.holes = 0;
    registry.positions.Clear();
    for (std::size_t i = 0; i < registry.entries.size(); ++i)
        registry.positions.Insert(registry.entries[i].get(), i);
}

} // namespace

TrackState* CreateTrackState() {
    Registry& registry = TheRegistry();
    auto state = std::make_unique<TrackState>();
    state->id = registry.nextId;
    // Room first, so that a failure leaves the registry and the counter as they were.
    registry.positions.Reserve(registry.positions.Count() + 1);
    ReserveOneMore(registry.entries);
    TrackState* raw = state.get();
    registry.positions.Insert(raw, registry.entries.size());
    registry.entries.push_back(std::move(state));
    ++registry.nextId;
    return raw;
}

namespace {

// Binds a zeroed state to the set: one active channel state per channel, every channel of the set active
// and looping, the first channel's first key capturing.
void BindToSet(TrackState* state, ChannelSet* set) {
    if (set) {
        state->channelStates.assign(set->channels.size(), ChannelState{});
        state->set = set;
        for (std::size_t i = 0; i < set->channels.size(); ++i) {
            set->channels[i].flags |= ChannelFlags::StartsActive | ChannelFlags::Loops;
            state->channelStates[i].flags |= ChannelStateFlags::Active;
        }
        if (!set->channels.empty() && !set->channels.front().keys.empty())
            set->channels.front().keys.front().flags |= KeyFlags::Capture;
        // The flags above are what the keys' spans are worked out from.
        RefreshPointSpans(*set);
    }
    state->length = World::SumAnimationFrameCounts(set);
    state->flags &= static_cast<std::uint16_t>(~(TrackFlags::Resync | TrackFlags::Flag40));
    state->secondWeight = 0.0f;
}

} // namespace

TrackState* CreateTrackStateForSet(ChannelSet* set) {
    TrackState* state = CreateTrackState();
    BindToSet(state, set);
    return state;
}

void RenewTrackState(TrackState*& state, ChannelSet* set) {
    Registry& registry = TheRegistry();
    if (!state || registry.stepping != 0 || !registry.positions.Find(state)) {
        DestroyTrackState(state);
        state = CreateTrackStateForSet(set);
        return;
    }
    // The same record made new: its channel states keep their capacity.
    std::vector<ChannelState> channels = std::move(state->channelStates);
    channels.clear();
    *state = TrackState{};
    state->channelStates = std::move(channels);
    state->id = registry.nextId++;
    BindToSet(state, set);
}

void DestroyTrackState(TrackState*& state) {
    TrackState* target = state;
    state = nullptr;
    if (!target)
        return;
    Registry& registry = TheRegistry();
    const std::optional<std::uint64_t> position = registry.positions.Find(target);
    if (!position)
        return;
    std::unique_ptr<TrackState>& entry = registry.entries[*position];
    if (registry.stepping != 0) {
        ReserveOneMore(registry.deferred);
        registry.deferred.push_back(std::move(entry));
    } else {
        entry.reset();
    }
    registry.positions.Erase(target);
    ++registry.holes;
    if (registry.holes > 64 && registry.holes * 2 > registry.entries.size())
        Compact(registry);
}

void FlushDeferredTrackStates() {
    Registry& registry = TheRegistry();
    if (--registry.stepping != 0 || registry.deferred.empty())
        return;
    // Destroying a state runs no stepping, so the list is not refilled meanwhile.
    std::vector<std::unique_ptr<TrackState>> states = std::move(registry.deferred);
    registry.deferred.clear();
    states.clear();
}

void ResetChannelStates(TrackState* state) {
    if (!state || !state->set)
        return;
    const std::size_t count = std::min(state->set->channels.size(), state->channelStates.size());
    for (std::size_t i = 0; i < count; ++i) {
        ChannelState& channel = state->channelStates[i];
        channel.time = 0.0;
        channel.keyIndex = 0;
        std::uint16_t flags = channel.flags & static_cast<std::uint16_t>(~ChannelStateFlags::Active);
        if (state->set->channels[i].flags & ChannelFlags::StartsActive)
            flags |= ChannelStateFlags::Active;
        channel.flags =
            flags & static_cast<std::uint16_t>(~(ChannelStateFlags::Held | ChannelStateFlags::Done));
    }
}

void ClearTrackStates() {
    Registry& registry = TheRegistry();
    registry.entries.clear();
    registry.positions.Clear();
    registry.holes = 0;
    registry.deferred.clear();
}

SteppingPass::SteppingPass() {
    ++TheRegistry().stepping;
}

SteppingPass::~SteppingPass() {
    FlushDeferredTrackStates();
}

bool IsRegisteredTrackState(const TrackState* state) {
    return TheRegistry().positions.Find(state).has_value();
}

std::size_t RegisteredTrackStateCount() {
    return TheRegistry().entries.size() - TheRegistry().holes;
}

std::size_t DeferredTrackStateCount() {
    return TheRegistry().deferred.size();
}

std::int32_t SteppingCount() {
    return TheRegistry().stepping;
}

} // namespace Engine::Animation
