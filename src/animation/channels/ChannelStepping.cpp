/*
 * Spends the context's step time on the channels of a track state and lets the keys they reach
 * act. StepTrackState points the shared SteppingContext at one channel after another and sends it
 * down a run or plain-bone path, or else into StepChannel, whose loop uses up the step key by key
 * and carries the rest on. Keys answer through the same context: a sync key moves the set's
 * channels and raises restartRequest, on which StepTrackState begins again at channel 0.
 * StepSingleChannel enters that loop for one channel. As keys can start further stepping, both
 * entry points open a SteppingPass and a SavedStepping first.
 */
#include "animation/channels/ChannelStepping.h"

#include "animation/channels/BoneSink.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStateSnapshot.h"
#include "animation/channels/EventKeys.h"
#include "animation/channels/PlainBoneChannel.h"
#include "animation/channels/SteppingContext.h"
#include "animation/channels/TransformKeys.h"
#include "animation/channels/ValueProgram.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/StepFields.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// A sixtieth of a second; SyncPosition treats a shorter remainder of a key as already played.
constexpr float FrameSeconds = 0.016666668f;
// ORed into the recordFlags of an object's dynamics once a channel has stepped that object.
constexpr std::uint32_t DynamicsStepped = 0x800000;

// k counts in playing order and is not yet an index into keys: with the selector flag and selector
// 0x00020003, k = 2 becomes (2 + 2) % 3 = 1. The selector's count is independent of the key list,
// so the result is range-checked and callers must handle null.
KeyRecord* KeyAt(Channel& channel, const ChannelState& state, std::uint32_t k) {
    const std::uint32_t mapped = MappedKeyIndex(channel, state, k);
    return mapped < channel.keys.size() ? &channel.keys[mapped] : nullptr;
}

// The mask is two 32-bit words, so bone 37 is bit 5 of word 1. Bones from 64 up count as unmasked,
// as does every bone when no mask is set.
bool BoneMasked(std::uint16_t bone) {
    const std::uint32_t* mask = Context().boneMask;
    return mask && bone < 64 && ((mask[bone / 32] >> (bone % 32)) & 1u);
}

// The first key carrying the label of `flags` that is neither a jump nor a sync key.
std::optional<std::uint32_t> FindLabel(const Channel& channel, std::uint32_t count, std::uint16_t flags) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t f = channel.keys[i].flags;
        // Jump and sync keys hold the label they look for in the same bits as a labelled key, so
        // without the 0x0600 test a jump could find itself.
        if ((f & KeyFlags::LabelMask) == (flags & KeyFlags::LabelMask) && (f & 0x0600) == 0)
            return i;
    }
    return std::nullopt;
}

// Copies the transform of the current object (local when attached) into the transform target, or, without
// one, anchors the object on it.
void Capture(GameObject& object) {
    // Transforms still waiting in the bone sink must reach the objects first, or the copy below
    // would take an outdated one.
    FlushBoneSink();
    const World::TransformValue& source =
        (object.flagWord & Flags::Attached) ? object.localTransform : object.worldTransform;
    SteppingContext& context = Context();
    if (context.transformTarget) {
        *context.transformTarget = source;
        return;
    }
    object.flagWord |= Flags::FollowsOffset;
    object.attachmentOffset = source;
}

// Snapshot keys: the recorded channel positions go back where they were captured, the animated object's
// animation values record, or without one its single-mode track state.
void ApplySnapshotKey(const KeyRecord& key) {
    GameObject* animated = Context().animatedObject;
    TrackState* single = !animated                   ? nullptr
                         : animated->animationValues ? animated->animationValues
                                                     : SingleTrackState(*animated);
    // The cast is unchecked, so this part must hold nothing but an AnimationChannelStateSnapshot.
    const auto* snapshot = static_cast<const vur::anim::AnimationChannelStateSnapshot*>(
        key.Part(KeyRecord::ChannelStatesPart).get());
    if (!single || !snapshot)
        return;
    // The set playing now may have a different number of channels from the recorded one; channels
    // beyond the shorter list keep their positions.
    const std::size_t count = std::min(single->channelStates.size(), snapshot->entries.size());
    for (std::size_t j = 0; j < count; ++j) {
        ChannelState& state = single->channelStates[j];
        state.time = snapshot->entries[j].time;
        state.keyIndex = snapshot->entries[j].keyIndex;
        state.flags = snapshot->entries[j].flags;
    }
}

// Places every channel of the current set at `seconds` from its start, in the animated object's
// single-mode track state, or in its animation values record while that record is stepped.
void SyncChannels(float seconds) {
    SteppingContext& context = Context();
    GameObject* animated = context.animatedObject;
    // A sync key of the object's value channels places those channels.
    TrackState* single = !animated ? nullptr
                         : context.trackState && context.trackState == animated->animationValues
                             ? context.trackState
                             : SingleTrackState(*animated);
    if (!context.channelSet || !single)
        return;
    const std::vector<Channel>& channels = context.channelSet->channels;
    for (std::size_t j = 0; j < channels.size() && j < single->channelStates.size(); ++j) {
        if (KeyCount(channels[j]) == 0)
            continue;
        const ChannelPosition position = SyncPosition(channels[j], seconds);
        ChannelState& state = single->channelStates[j];
        state.keyIndex = position.keyIndex;
        state.time = position.time;
        // With Done cleared, one-shot keys and captures at the new place can act again. Active is
        // left alone, so a channel that stopped at a held end stays stopped.
        state.flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Done);
    }
}

// Whether reaching the end of the key gives its leftover back to the caller.
bool ReportsEnd(bool report, const KeyRecord& key) {
    const SteppingContext& context = Context();
    GameObject* current = context.currentObject;
    // Only a channel acting on the animated object itself, and standing on a transform key,
    // reports its end. Other looping channels wrap inside StepChannel and spend the leftover
    // there.
    return report && current && current == context.animatedObject && (current->flagWord & Flags::Animated) &&
           (key.flags & KeyFlags::KindMask) == KeyKind::Transform;
}

} // namespace

// Walks the keys and subtracts their lengths. With keys of 1.0 and 2.0 seconds, 1.5 gives key 1 at
// 0.5, 0.99 gives key 1 at 0 because under a frame is left of key 0, and 5.0 gives key 1 at 2.0.
ChannelPosition SyncPosition(const Channel& channel, float seconds) {
    const std::uint32_t count = KeyCount(channel);
    if (count == 0)
        return {};
    float remaining = seconds;
    for (std::uint32_t q = 0; q < count; ++q) {
        const float length = KeySeconds(channel.keys[q]);
        if (length >= remaining) {
            if (length - remaining >= FrameSeconds)
                return {static_cast<std::uint16_t>(q), remaining};
            // The last key has no successor to start, so a position close to its end falls through
            // to the end of that key.
            if (q + 1 < count)
                return {static_cast<std::uint16_t>(q + 1), 0.0};
            break;
        }
        remaining -= length;
    }
    return {static_cast<std::uint16_t>(count - 1), KeySeconds(channel.keys[count - 1])};
}

// Each turn of the loop plays one key with the time t and leaves the unspent part in m, which
// becomes the next turn's t. The returns for a stopping value program, a sync key and a held end
// do not write leftover, so the caller must initialise it.
int StepChannel(Channel& channel, ChannelState& state, bool report, float* leftover) {
    const std::uint32_t count = KeyCount(channel);
    if (count == 0)
        return 0;
    SteppingContext& context = Context();
    const std::uint32_t last = count - 1;
    float t = StepTime();
    if (report && t > 0.0f && state.keyIndex == last && (channel.flags & ChannelFlags::Loops)) {
        // The comparison can be exact because the end was stored from this same KeySeconds value.
        const KeyRecord* end = KeyAt(channel, state, last);
        // A looping channel left at its reported end starts its next cycle from the beginning; keeping
        // the end's time would find the end again at once and swallow the cycle.
        if (end && static_cast<float>(state.time) == KeySeconds(*end)) {
            state.flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Done);
            state.keyIndex = 0;
            state.time = 0.0;
        }
    }

    float m = 0.0f;
    // Keys passed without time going by; more than there are keys means a cycle that never ends.
    std::uint32_t idle = 0;
    for (;;) {
        const std::uint32_t k = state.keyIndex;
        KeyRecord* key = k < count ? KeyAt(channel, state, k) : nullptr;
        if (!key)
            break;
        context.key = key;
        const float length = KeySeconds(*key);
        const double old = state.time;
        const double h = old + t;
        double consumed;
        // The key takes what fits between 0 and its length. With length 0.5, time 0.4 and t 0.3,
        // the time becomes 0.5, 0.1 is consumed and m is 0.2; backward from 0.1 with t -0.3, the
        // time becomes 0 and m is -0.2.
        if (h >= 0.0 && h <= length) {
            state.time = h;
            m = 0.0f;
            consumed = t;
        } else if (h < 0.0) {
            state.time = 0.0;
            consumed = -old;
            m = static_cast<float>(t + old);
            // Rounding can leave a tiny rest when a backward step lands on the key's start;
            // dropping it keeps the channel from slipping into the previous key.
            if (std::fabs(m) < 1e-6f)
                m = 0.0f;
        } else {
            state.time = length;
            consumed = length - old;
            m = static_cast<float>(t - consumed);
        }
        context.consumedTime = static_cast<float>(consumed);
        if (consumed != 0.0)
            idle = 0;
        else if (++idle > count)
            break;

        GameObject* current = context.currentObject;
        const bool setCaptures = !context.channelSet || !(context.channelSet->flags & SetFlags::NoCapture);
        // Done is still clear only on the first visit to a key, so the transform is captured once
        // on entry. Backward steps never capture, as that would replace the starting transform
        // with a later one.
        if ((key->flags & KeyFlags::Capture) && !(state.flags & ChannelStateFlags::Done) && current &&
            setCaptures && context.captureEnabled && StepTime() >= 0.0f)
            Capture(*current);

        const std::uint16_t kind = key->flags & KeyFlags::KindMask;
        // Done marks a key that has already acted since the channel entered it. It holds back
        // one-shot keys only; others act on each step spent in them.
        const bool acts = !((key->flags & KeyFlags::OneShot) && (state.flags & ChannelStateFlags::Done)) &&
                          !BoneMasked(channel.boneIndex);
        if (acts) {
            if (kind == KeyKind::ValueProgram) {
                const bool runs = !RewindPlayback();
                if (runs)
                    FlushBoneSink(); // a program may read or move bones
                if (runs && RunValueProgram(*key)) {
                    // The selector is looked at after the program has run. When both flags are set
                    // StopOnResult decides, and StopOnZero is not considered. A stop rewinds the
                    // key to its start, so the next step meets it again.
                    const bool stop = (key->flags & KeyFlags::StopOnResult)
                                          ? state.selector != 0
                                          : (key->flags & KeyFlags::StopOnZero) && state.selector == 0;
                    if (stop) {
                        state.time = 0.0;
                        return 0;
                    }
                }
            } else if (kind == KeyKind::Transform) {
                // A key that is merely passed would be overwritten by the one after it, so only
                // the key where the time runs out is evaluated. The last key is the exception,
                // since the channel may stay at its end.
                if (m == 0.0f || k == last)
                    EvaluateTransformKey(*key);
            } else if (kind == KeyKind::Snapshot) {
                if (context.rewindEvents)
                    ApplySnapshotKey(*key);
            } else if (kind == KeyKind::Jump) {
                // Only the time the jump key did not consume goes on to the labelled key, and with
                // none left that key is still evaluated at its start. If no key has the label, the
                // jump is passed like any other key.
                if (const std::optional<std::uint32_t> label = FindLabel(channel, count, key->flags)) {
                    state.keyIndex = static_cast<std::uint16_t>(*label);
                    state.time = 0.0;
                    t = m;
                    continue;
                }
            } else if (kind == KeyKind::Sync) {
                if (const std::optional<std::uint32_t> label = FindLabel(channel, count, key->flags)) {
                    // The label's place in this channel is turned into seconds, which the other
                    // channels can share: after keys of 0.5 and 0.25 seconds, a label on key 2
                    // puts the channels at 0.75.
                    float before = 0.0f;
                    for (std::uint32_t i = 0; i < *label; ++i)
                        before += KeySeconds(channel.keys[i]);
                    SyncChannels(before);
                    context.restartRequest = 1.0f;
                    return 0;
                }
            } else if (kind == KeyKind::Event) {
                FlushBoneSink();
                ApplyEventKey(*key, state);
            }
        }

        // Sub-kind 4 keys are never marked Done here, so a one-shot attachment key is not held
        // back on later steps while the channel stays in it.
        const bool keepsOpen = kind == KeyKind::Event && EventSubKind(*key) == 4 && !key->Recorded() &&
                               !key->Part(KeyRecord::RecordedVectorPart);
        if (!keepsOpen)
            state.flags |= ChannelStateFlags::Done;
        // During rewind playback a one-shot key on which the step ends is opened again, so it also
        // acts on the next step.
        if ((key->flags & KeyFlags::OneShot) && std::fabs(m) < 1e-6f && RewindPlayback())
            state.flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Done);
        // Nothing is left to spend, so the channel rests in this key. Past this point m is not
        // zero and the channel has to change keys.
        if (m == 0.0f || t == 0.0f)
            break;

        const std::uint16_t notDone = static_cast<std::uint16_t>(~ChannelStateFlags::Done);
        if (t >= 0.0f) {
            if (k == last) {
                if (channel.flags & ChannelFlags::HoldsEnd) {
                    // Without Active, StepTrackState skips the channel from now on, which leaves
                    // it at the end of its last key.
                    state.flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Active);
                    state.time = length;
                    return 0;
                }
                // A channel that neither loops nor holds stays at the end of its last key.
                if (!(channel.flags & ChannelFlags::Loops))
                    break;
                state.keyIndex = 0;
                state.time = 0.0;
                state.flags &= notDone;
                // A reported end is handed to the caller with the rest of the time instead of
                // being played on. The state goes back to the end of the last key, and the check
                // at the top of StepChannel starts the new cycle on the next forward step.
                if (ReportsEnd(report, *key)) {
                    if (leftover)
                        *leftover = m;
                    state.time = length;
                    state.keyIndex = static_cast<std::uint16_t>(last);
                    return 1;
                }
            } else {
                state.keyIndex = static_cast<std::uint16_t>(k + 1);
                state.time = 0.0;
                state.flags &= notDone;
            }
        } else {
            if (k > 0) {
                // Going backward, the previous key is entered at its end, so the negative rest in
                // m runs down from there.
                const KeyRecord* before = KeyAt(channel, state, k - 1);
                state.keyIndex = static_cast<std::uint16_t>(k - 1);
                state.time = before ? KeySeconds(*before) : 0.0;
                state.flags &= notDone;
            } else {
                if (!(channel.flags & ChannelFlags::Loops))
                    break;
                const KeyRecord* end = KeyAt(channel, state, last);
                state.keyIndex = static_cast<std::uint16_t>(last);
                state.time = end ? KeySeconds(*end) : 0.0;
                state.flags &= notDone;
                // The mirrored case: a reported backward wrap leaves the channel at the start of
                // key 0, and the leftover is negative.
                if (ReportsEnd(report, *key)) {
                    if (leftover)
                        *leftover = m;
                    state.keyIndex = 0;
                    state.time = 0.0;
                    return 1;
                }
            }
        }
        t = m;
    }
    if (leftover)
        *leftover = m;
    return 0;
}

// Returns true if any channel reported an end, although the leftover comes from channel 0 alone. A
// null state, or one without a set, returns early and leaves leftover unwritten.
bool StepTrackState(TrackState* state, float* leftover) {
    if (!state || !state->set)
        return false;
    SteppingPass pass;
    SteppingContext& context = Context();
    bool reported = false;
    float firstLeftover = 0.0f;
    float scale = 1.0f;
    if (!state->channelStates.empty()) {
        GameObject* animated = context.animatedObject;
        if (animated && animated->timeScaleOn)
            scale = animated->scaleFactor;
        SavedStepping saved;
        // The step time is scaled in place, so the channels below play in the object's own time;
        // the division at the end turns the leftover back into the caller's time.
        StepTime() *= scale;
        context.trackState = state;
        context.channelSet = state->set;
        ChannelSet& set = *state->set;
        std::size_t count = set.channels.size();
        // A null limitSet applies the limit to whatever set is being stepped. A limit of 0 means
        // no limit.
        if (context.channelLimit != 0 && (!context.limitSet || context.limitSet == &set) &&
            context.channelLimit < count)
            count = context.channelLimit;
        // Channels and states are paired by index, so the shorter list bounds the loop.
        if (state->channelStates.size() < count)
            count = state->channelStates.size();
        // Each channel may ask for one restart (a sync key); more would only repeat the same pass.
        std::size_t restartsLeft = count + 1;
        // While the object's bones write into the bone sink, the sink's capture has just read them.
        const std::size_t ahead =
            animated && TheBoneSink().owner == animated ? 0 : World::Objects::StepFieldsAhead;
        for (std::size_t i = 0; i < count && i < ahead; ++i)
            PrefetchChannelTarget(set.channels[i], animated);
        // Runs of plain channels of the object's own bones write into the open sink, or into the bones,
        // without the context.
        ChannelRunPass runPass = ChannelRunPassOf(context, animated, ahead);
        for (std::size_t i = 0; i < count; ++i) {
            if (runPass.owner) {
                ChannelRunResults results;
                // The run starts at channel i and returns the index of the channel that has to
                // take the full path below, or count when nothing remains.
                i = StepChannelRun(runPass, set.channels.data(), state->channelStates.data(), i, count,
                                   results);
                if (results.stepped) {
                    context.restartRequest = 0.0f;
                    if (runPass.dynamicsFlags)
                        *runPass.dynamicsFlags |= DynamicsStepped;
                }
                reported = reported || results.reported;
                if (results.firstReported)
                    firstLeftover = results.firstLeftover;
                if (i >= count)
                    break;
            }
            if (ahead != 0 && i + ahead < count)
                PrefetchChannelTarget(set.channels[i + ahead], animated);
            ChannelState& channelState = state->channelStates[i];
            // Passes only channels that are Active and not Held.
            if ((channelState.flags & (ChannelStateFlags::Active | ChannelStateFlags::Held)) !=
                ChannelStateFlags::Active)
                continue;
            Channel& channel = set.channels[i];
            context.channel = &channel;
            context.channelState = &channelState;
            context.currentObject = channel.target ? channel.target : animated;
            // A channel with its own target must not write into the caller's transform target, so
            // the target is replaced for this channel and put back after it.
            World::TransformValue* const keptTarget = context.transformTarget;
            if (channel.target)
                context.transformTarget = (channel.target->flagWord & Flags::FollowsOffset)
                                              ? &channel.target->attachmentOffset
                                              : nullptr;
            context.restartRequest = 0.0f;
            float channelLeftover = 0.0f;
            int ended = 0;
            // False means the plain path did not take the channel, and the general loop steps it
            // instead.
            if (!StepPlainBoneChannel(channel, channelState, &channelLeftover, ended))
                ended = StepChannel(channel, channelState, true, &channelLeftover);
            if (ended) {
                reported = true;
                if (i == 0)
                    firstLeftover = channelLeftover;
            }
            GameObject* current = context.currentObject;
            if (context.poseAfterAnchor && current && (current->flagWord & Flags::FollowsOffset)) {
                // The flag is off while the pose is evaluated, so stepping entered again from
                // there does not start another evaluation.
                context.poseAfterAnchor = false;
                FlushBoneSink();
                EvaluateObjectPose(current, 3);
                context.poseAfterAnchor = true;
            }
            if (current && (current->flagWord & Flags::Dynamics) && current->dynamics)
                current->dynamics->recordFlags |= DynamicsStepped;
            context.transformTarget = keptTarget;
            // The channel may have flushed the sink or changed what the pass holds; a pass that could not
            // run at the start of the loop does not run during it.
            if (runPass.owner)
                runPass = ChannelRunPassOf(context, animated, ahead);
            if (context.restartRequest != 0.0f && restartsLeft > 0) {
                --restartsLeft;
                // The loop's increment wraps this back to 0, so channels already stepped are
                // stepped again from the positions the sync key gave them. With two channels at
                // most three restarts are granted.
                i = static_cast<std::size_t>(-1);
            }
        }
    }
    // At scale 2, an unused 0.05 of scaled time is 0.025 for the caller. A zero scale cannot be
    // divided out, so the value passes unchanged.
    if (leftover)
        *leftover = scale != 0.0f ? firstLeftover / scale : firstLeftover;
    return reported;
}

// Reports no end and drops the leftover. The step time travels as raw bits, so 0x3F800000 is one
// second. With a null animated object, the objects and transform target already in the context
// stay in use.
void StepSingleChannel(GameObject* animated, ChannelSet* set, ChannelState& state, Channel& channel,
                       std::uint32_t stepTimeBits) {
    SteppingPass pass;
    SavedStepping saved;
    SteppingContext& context = Context();
    float stepTime = std::bit_cast<float>(stepTimeBits);
    if (animated) {
        context.animatedObject = animated;
        context.currentObject = channel.target ? channel.target : animated;
        if (channel.target)
            context.transformTarget = (channel.target->flagWord & Flags::FollowsOffset)
                                          ? &channel.target->attachmentOffset
                                          : nullptr;
    }
    // The context now points at a local variable, so SavedStepping has to put the old pointer back
    // when the function is left.
    context.stepTime = &stepTime;
    context.channelSet = set;
    context.channel = &channel;
    context.channelState = &state;
    StepChannel(channel, state, false, nullptr);
}

bool HasMatrixKeyFor() {
    const SteppingContext& context = Context();
    if (!context.transformTarget || !context.channelSet)
        return false;
    for (const Channel& channel : context.channelSet->channels) {
        const GameObject* target = channel.target ? channel.target : context.animatedObject;
        if (target == context.currentObject && KeyCount(channel) > 0) {
            // Only the first stored key counts, taken without the selector's mapping.
            const std::uint16_t flags = channel.keys.front().flags;
            if ((flags & KeyFlags::KindMask) == KeyKind::Transform && (flags & KeyFlags::Capture))
                return true;
        }
        // The current channel is tested before the loop ends, so its own first key can give the
        // answer.
        if (&channel == context.channel)
            break;
    }
    return false;
}

} // namespace Engine::Animation
