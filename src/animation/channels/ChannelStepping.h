// Channel stepping: advancing a track state by the stepping context's step time. Every active channel
// moves through its keys; each key it reaches acts by its kind: transform keys evaluate onto the target
// (animation/channels/TransformKeys.h), value keys run their program (animation/channels/ValueProgram.h),
// snapshot, jump and sync keys rearrange channel positions, and event keys apply recorded state
// (animation/channels/EventKeys.h).
//
// Stepping works on the process-wide stepping context (animation/channels/SteppingContext.h) and may be
// entered again from the keys it runs; track states destroyed meanwhile wait until the outermost pass ends.
#pragma once

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct Channel;
struct ChannelSet;
struct ChannelState;
struct KeyRecord;
struct TrackState;

// Steps every active channel of the state; true when a channel reported reaching its end. leftover (may
// be null) receives channel 0's unused time, divided by the animated object's time scale.
bool StepTrackState(TrackState* state, float* leftover);

// Steps one channel by the step time; 1 when it reached its end and reported it (report set), else 0.
// leftover (may be null) receives the time the channel did not use.
int StepChannel(Channel& channel, ChannelState& state, bool report, float* leftover);

// Steps one channel with its own step time (given as its bits) and its own context, for the time-rewind
// recorder's rings.
void StepSingleChannel(vur::ziz::GameObject* animated, ChannelSet* set, ChannelState& state, Channel& channel,
                       std::uint32_t stepTimeBits);

// The key after the current key of the current channel (to 0 on a looping channel, else staying on the
// last), through the selector; null without a current channel or keys (defined below).
inline const KeyRecord* NextKey();

// Whether a channel of the current set, up to the current one, targets the current object and starts with
// a capturing transform key; false without a transform target or a current set.
bool HasMatrixKeyFor();

// Where a channel stands `seconds` after its start: the key reached and the time inside it. A position
// less than a frame before a key's end starts the next key; past the last key, the end of the last key.
struct ChannelPosition {
    std::uint16_t keyIndex = 0;
    double time = 0.0;
};
ChannelPosition SyncPosition(const Channel& channel, float seconds);

// Key index k of a channel mapped through its state's selector (channels with the selector flag and a
// non-zero count).
inline std::uint32_t MappedKeyIndex(const Channel& channel, const ChannelState& state, std::uint32_t k) {
    if (!(channel.flags & ChannelFlags::Selector))
        return k;
    const std::uint32_t count = state.selector & 0xFFFF;
    if (count == 0)
        return k;
    return (k + (state.selector >> 16)) % count;
}

// Inline, as every transform key asks for it.
inline const KeyRecord* NextKey() {
    const SteppingContext& context = Context();
    Channel* channel = context.channel;
    const ChannelState* state = context.channelState;
    if (!channel || !state)
        return nullptr;
    const std::uint32_t count = KeyCount(*channel);
    if (count == 0)
        return nullptr;
    std::uint32_t i = state->keyIndex + 1u;
    if (i >= count)
        i = (channel->flags & ChannelFlags::Loops) ? 0 : state->keyIndex;
    const std::uint32_t mapped = MappedKeyIndex(*channel, *state, i);
    return mapped < channel->keys.size() ? &channel->keys[mapped] : nullptr;
}

} // namespace Engine::Animation
