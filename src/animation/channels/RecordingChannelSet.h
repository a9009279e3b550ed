// Recording channel sets: the channel sets that the time-rewind recorder builds for an object, one channel
// per recorded ring of preallocated keys, with the track state that plays them embedded in the same
// allocation. The recorder raises each channel's key count as it fills the ring; the channel states'
// selectors map key indexes into the rings.
#pragma once

#include "animation/channels/ChannelSet.h"
#include "animation/tracks/TrackState.h"

#include <cstddef>

namespace Engine::Animation {

struct RecordingChannelSet : ChannelSet {
    TrackState state; // not in the track-state registry; no id
};

// Builds a set of ringsA channels of keysA keys, then ringsB channels of keysB keys, each channel with
// the selector flag and bone index 0xFFFF and its channel state's selector holding the ring's key count;
// reference count 1, no loader. Stores it into out and returns out. When the set cannot be built, logs
// "There is not enough memory!" at error level and throws std::runtime_error with that text (out is left
// as it was).
ChannelSet*& CreateRecordingChannelSet(ChannelSet*& out, std::size_t ringsA, std::size_t keysA,
                                       std::size_t ringsB, std::size_t keysB);

// The embedded track state of a recording set; null for any other set.
TrackState* RecordingTrackState(ChannelSet* set);

} // namespace Engine::Animation
