// Stepping a plain bone channel: a channel of one bone of the current object whose keys only place that
// bone (transform keys that neither capture nor act once, records that attach nothing). Such a channel
// is stepped forward in one tight loop that works out the bone and the transform it writes once, reads
// the keys directly and leaves the stepping context alone, instead of through StepChannel's general path
// per key. It leaves the same channel state, results and leftover, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct Channel;
struct ChannelState;
struct SteppingContext;

// Steps the current channel (animation/channels/SteppingContext.h) as StepChannel with report set would;
// false, having changed nothing, when the channel or a key it reaches is not plain or the step goes
// backward (as it does from a time before the key's start): the caller then takes StepChannel. result
// receives what StepChannel would return.
bool StepPlainBoneChannel(Channel& channel, ChannelState& state, float* leftover, int& result);

// What the channels of one track state's step share when they write the animated object's own bones: worked
// out once for the state (and again after any channel that took another path), so that each plain channel
// of the object's own bones steps without setting up the context. The keys write into the open bone sink
// when it is open for the object, else into the bones as StepPlainBoneChannel writes them. owner is null
// when the channels must take the path one by one (a backward step, a pose evaluated after anchoring).
struct ChannelRunPass {
    vur::ziz::GameObject* owner = nullptr;
    const std::uint32_t* mask = nullptr;    // the context's bone mask
    std::uint32_t* dynamicsFlags = nullptr; // the owner's dynamics record flags, when it has dynamics
    float t = 0.0f;                         // the step time
    bool intoSink = false;                  // the sink is open for the owner
    // Channels this many places ahead of the one stepped have their targets hinted (0: none).
    std::size_t ahead = 0;
};

ChannelRunPass ChannelRunPassOf(const SteppingContext& context, vur::ziz::GameObject* animated,
                                std::size_t ahead);

// What StepChannelRun leaves for StepTrackState's loop: whether it stepped any channel, whether any
// reported its end, and whether channel 0 did, with its leftover.
struct ChannelRunResults {
    bool stepped = false;
    bool reported = false;
    bool firstReported = false;
    float firstLeftover = 0.0f;
};

// Steps channels first to count - 1 of a state (its set's channels and their states) as StepTrackState's
// loop would through StepPlainBoneChannel, with the current object the pass's owner, for as long as each
// active one is a plain channel without a target of an unmasked bone whose transform its keys write
// directly: returns the first active channel that is not (count when none is left), unchanged, for the
// caller to take one channel at a time. Into the sink, such a bone is one of the owner's first 64 and of
// the sink's, neither skipped nor attached; into the bones, one the owner has, not skipped (unless the pose
// is evaluated after anchoring) and not an attached bone whose keys would change its attachment parent.
std::size_t StepChannelRun(const ChannelRunPass& pass, Channel* channels, ChannelState* states,
                           std::size_t first, std::size_t count, ChannelRunResults& results);

// Hints the object the channel's keys act on (see world/objects/StepFields.h).
void PrefetchChannelTarget(const Channel& channel, const vur::ziz::GameObject* animated);

} // namespace Engine::Animation
