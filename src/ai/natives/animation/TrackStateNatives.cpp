// The track states of an object's value channels (its animation values record, flag 0x2000000): one per
// channel, whose bit 0 parks the channel. Scripts park and free them, rewind them and read the first
// channel's length and position. Without a record nothing changes and 0 is read; a track index outside
// the states changes nothing and reads 0.
#include "ai/natives/animation/AnimationNativeRows.h"
#include "ai/natives/animation/AnimationTarget.h"
#include "animation/channels/ChannelSet.h"

namespace Engine::AI::Natives {
namespace {

using Animation::ChannelState;
using Animation::TrackState;
using Objects::Live;
using vur::ziz::GameObject;

constexpr std::uint16_t Parked = 0x1;
constexpr std::uint16_t PlaybackBits = 0x6;

TrackState* ValuesRecord(const Selected& selected) {
    const GameObject* o = Live(selected);
    if (!o || !(o->flagWord & vur::ziz::ObjectFlags::AnimationValues))
        return nullptr;
    return o->animationValues;
}

ChannelState* TrackAt(const Selected& selected, std::int32_t track) {
    TrackState* record = ValuesRecord(selected);
    if (!record || track < 0 || static_cast<std::size_t>(track) >= record->channelStates.size())
        return nullptr;
    return &record->channelStates[static_cast<std::size_t>(track)];
}

// A free track goes back to its start and is parked.
void Park(ChannelState& state) {
    if (state.flags & Parked)
        return;
    state.time = 0.0;
    state.keyIndex = 0;
    state.flags = static_cast<std::uint16_t>((state.flags & ~PlaybackBits) | Parked);
}

void ParkFreeTracks(Selected selected) {
    if (TrackState* record = ValuesRecord(selected))
        for (ChannelState& state : record->channelStates)
            Park(state);
}

void FreeAllTracks(Selected selected) {
    if (TrackState* record = ValuesRecord(selected))
        for (ChannelState& state : record->channelStates)
            state.flags = static_cast<std::uint16_t>(state.flags & ~Parked);
}

void ParkTrack(std::int32_t track, Selected selected) {
    if (ChannelState* state = TrackAt(selected, track))
        Park(*state);
}

void ResetTrackStates(Selected selected) {
    if (TrackState* record = ValuesRecord(selected))
        Animation::ResetChannelStates(record);
}

std::int32_t IsTrackFree(std::int32_t track, Selected selected) {
    const ChannelState* state = TrackAt(selected, track);
    return state && !(state->flags & Parked) ? 1 : 0;
}

std::int32_t AreKeyedTracksFree(Selected selected) {
    const TrackState* record = ValuesRecord(selected);
    if (!record || !record->set)
        return 1;
    const auto& channels = record->set->channels;
    for (std::size_t i = 0; i < channels.size() && i < record->channelStates.size(); ++i)
        if (!channels[i].keys.empty() && (record->channelStates[i].flags & Parked))
            return 0;
    return 1;
}

float GetFirstTrackLength(Selected selected) {
    return TrackState::FirstChannelLength(ValuesRecord(selected));
}

float GetFirstTrackTime(Selected selected) {
    return TrackState::Elapsed(ValuesRecord(selected));
}

constexpr NativeRow TrackStateTable[] = {
    Row<ParkFreeTracks, Selection::Reset>(15200),      Row<FreeAllTracks, Selection::Reset>(15201),
    Row<ParkTrack, Selection::Reset>(15204),           Row<ResetTrackStates, Selection::Reset>(15208),
    Row<IsTrackFree, Selection::Reset>(15210),         Row<AreKeyedTracksFree, Selection::Reset>(15211),
    Row<GetFirstTrackLength, Selection::Reset>(15214), Row<GetFirstTrackTime, Selection::Reset>(15215),
};

} // namespace

NativeRows TrackStateRows() {
    return TrackStateTable;
}

} // namespace Engine::AI::Natives
