// Stepping a plain bone channel: a channel of one bone of the current object whose keys only place that
// bone (transform keys that neither capture nor act once, records that attach nothing). Such a channel
// is stepped forward in one tight loop that works out the bone and the transform it writes once, reads
// the keys directly and leaves the stepping context alone, instead of through StepChannel's general path
// per key. It leaves the same channel state, results and leftover, bit for bit.
#pragma once

namespace Engine::Animation {

struct Channel;
struct ChannelState;

// Steps the current channel (animation/channels/SteppingContext.h) as StepChannel with report set would;
// false, having changed nothing, when the channel or a key it reaches is not plain or the step goes
// backward: the caller then takes StepChannel. result receives what StepChannel would return.
bool StepPlainBoneChannel(Channel& channel, ChannelState& state, float* leftover, int& result);

} // namespace Engine::Animation
