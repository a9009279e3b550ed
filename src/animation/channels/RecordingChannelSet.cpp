/*
 * Allocates a channel set and its track state as one object, sizes the channel and state arrays
 * alike, fills them in two runs of rings, and frees the whole through the base pointer. The
 * recording flag set at creation is what lets the other two functions downcast a ChannelSet.
 */
#include "animation/channels/RecordingChannelSet.h"

#include "core/Log.h"

#include <stdexcept>

namespace Engine::Animation {
namespace {

constexpr const char* OutOfMemory = "There is not enough memory!";

void AddRings(RecordingChannelSet& set, std::size_t first, std::size_t rings, std::size_t keys) {
    for (std::size_t i = first; i < first + rings; ++i) {
        Channel& channel = set.channels[i];
        channel.keys.resize(keys);
        channel.flags = ChannelFlags::Selector;
        channel.boneIndex = 0xFFFF;
        set.state.channelStates[i].selector = static_cast<std::uint32_t>(keys & 0xFFFF);
    }
}

} // namespace

ChannelSet*& CreateRecordingChannelSet(ChannelSet*& out, std::size_t ringsA, std::size_t keysA,
                                       std::size_t ringsB, std::size_t keysB) {
    try {
        auto set = std::make_unique<RecordingChannelSet>();
        set->recording = true;
        set->referenceCount = 1;
        set->state.set = set.get();
        // ringsB is subtracted from the limit instead of added to ringsA, because a sum that
        // wrapped around would pass the check and size the arrays too small.
        if (ringsB > set->channels.max_size() || ringsA > set->channels.max_size() - ringsB)
            throw std::length_error("recording set too large");
        set->channels.resize(ringsA + ringsB);
        set->state.channelStates.resize(ringsA + ringsB);
        AddRings(*set, 0, ringsA, keysA);
        AddRings(*set, ringsA, ringsB, keysB);
        // Ownership leaves the unique_ptr after the last step that can throw, so a failure above
        // frees the half-built set.
        out = set.release();
    } catch (...) {
        Log::Error(OutOfMemory);
        throw std::runtime_error(OutOfMemory);
    }
    return out;
}

TrackState* RecordingTrackState(ChannelSet* set) {
    return set && set->recording ? &static_cast<RecordingChannelSet*>(set)->state : nullptr;
}

void ChannelSet::Destroy(ChannelSet* set) {
    if (!set || !set->recording)
        return;
    delete static_cast<RecordingChannelSet*>(set);
}

} // namespace Engine::Animation
