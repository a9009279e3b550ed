/*
 * Plays an object's main layer for one time step. PlayMainLayer samples the tracks for the time
 * that is left; when an entry runs out, AdvanceSequence binds the next one and the unused time is
 * played on it, until the step is used up or the sequence stops. A pending animation request is
 * started in the middle of the step and gets the rest of it. A frozen cross-fade is blended over
 * the result last, from a pose captured earlier in the same step. The step time and the bone mask
 * are shared state that the sampling reads, so both are put back before the function returns.
 */
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/objects/Pose.h"
#include "animation/sets/AnimationSet.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"
#include "world/components/threelink/ThreeLinkFromAnimation.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// A true result also guarantees that crossFadeLayer is not null, which the blend at the end of
// PlayMainLayer relies on.
bool FrozenCrossFade(const ObjectAnimationState& play) {
    return (play.layerFlags & LayerFlags::CrossFadeActive) && play.crossFadeLayer &&
           (play.crossFadeLayer->flags & GroupFlags::Frozen);
}

// The animation index a transition or a deferred request starts: in the third game, a request variant of
// 0 is passed on as bit 29.
std::uint32_t QueuedRequestIndex(ObjectAnimationState& play) {
    // Queued animation 5 becomes 0x20000005 when bit 29 is added.
    std::uint32_t index = play.queuedAnimation;
    if (Core::CurrentGame() == 2 && play.requestVariant == 0)
        index |= 1u << 29;
    // Resetting the field means a queued animation is handed out once.
    play.queuedAnimation = 0xFFFF;
    return index;
}

// The frozen-start pose of a frozen cross-fade, taken once per step.
struct FrozenStart {
    ScratchPose pose;
    // Makes later calls do nothing. PlayMainLayer calls Apply at each point where a frozen
    // cross-fade may have become active, and the first pose taken must survive the sampling that
    // follows.
    bool captured = false;

    void Apply(GameObject& object) {
        const ObjectAnimationState& play = object.animation.playback;
        if (captured || !FrozenCrossFade(play) || !play.skeletonOwner)
            return;
        CapturePose(*pose, &object);
        captured = true;
    }
};

// The number of entry ends a whole pass of the sequence takes.
std::uint32_t SequencePassLength(const AnimationSet* set) {
    // The count starts at 1, so the limit lies one above the real number of ends: repeat counts of
    // 2 and 3 give 6.
    std::uint32_t ends = 1;
    if (set)
        for (const AnimationSetEntry& entry : set->entries)
            ends += entry.repeatCount;
    return ends;
}

} // namespace

// Called when the current entry has run out. It uses up one repeat, and when none are left it
// moves to the neighbouring entry, a queued transition or the loop target. True means that
// playback goes on and leftover time can still be spent; false means that the layer has stopped.
bool AdvanceSequence(GameObject& object, bool backward) {
    ObjectAnimationState& play = object.animation.playback;
    TrackGroup& main = play.mainLayer;
    const AnimationSet* set = play.currentSet;
    if (!set || set->entries.empty() || play.currentEntry >= set->entries.size()) {
        main.stopped = 1;
        play.finished = 1;
        return false;
    }
    // With 3 repeats left the counter drops to 2 and the same entry goes on without being bound
    // again.
    play.repeatsLeft = static_cast<std::uint8_t>(play.repeatsLeft - 1);
    if (play.repeatsLeft != 0)
        return true;
    const int count = static_cast<int>(set->entries.size());
    int next = backward ? play.currentEntry - 1 : play.currentEntry + 1;
    if (next < 0 || next >= count) {
        // A transition takes precedence over the loop target, but only when playing forward. Low
        // bits of 0xFFFF mean that there is none.
        if (!backward && (play.transition & 0xFFFF) != 0xFFFF) {
            RequestObjectAnimation(&object, QueuedRequestIndex(play), 0, nullptr);
            return true;
        }
        if (set->loopTarget == NoLoopTarget) {
            main.stopped = 1;
            if (Core::CurrentGame() != 0)
                play.finished = 1;
            return false;
        }
        // A loop target beyond the last entry is held to the last one: with 3 entries, a target of
        // 7 gives entry 2.
        next = set->loopTarget < count ? set->loopTarget : count - 1;
    }
    const AnimationSetEntry& entry = set->entries[static_cast<std::size_t>(next)];
    // The comparison needs the old currentEntry, so that field is updated only after the binding
    // has succeeded. It is true when a sequence loops onto the entry it just left.
    if (!BindMainLayerToEntry(object, entry, false, next == play.currentEntry, false)) {
        main.stopped = 1;
        play.finished = 1;
        return false;
    }
    play.currentEntry = static_cast<std::uint8_t>(next);
    if ((Core::CurrentGame() == 0 || entry.partBinding) && (object.flagWord & Flags::Animated)) {
        ChannelByteMap* binding = entry.partBinding ? entry.partBinding : play.defaultPartBinding;
        // Parts are bound again only when the binding really changes; entries sharing one binding
        // skip that work.
        if (binding && binding != play.currentPartBinding) {
            play.currentPartBinding = binding;
            RebindObjectParts(&object);
        }
    }
    play.repeatsLeft = entry.repeatCount;
    // Playing backward enters an entry from its far side, so its live tracks are put at their end,
    // not their start.
    if (backward) {
        for (TrackState* state : main.states) {
            if (!TrackState::IsLive(state))
                continue;
            TrackState::SetToEnd(state);
            state->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
        }
    }
    if ((object.flagWord & Flags::Dynamics) && object.dynamics) {
        std::uint32_t& flags = object.dynamics->recordFlags;
        // Only bits 18 to 20 are replaced. A flag byte of 0x53 puts 5 there and gives the layer
        // mode 3 below.
        flags = (flags & ~(7u << 18)) | (static_cast<std::uint32_t>((entry.flagByte >> 4) & 7) << 18);
    }
    main.mode = entry.flagByte & 0x0F;
    main.stopped = 0;
    SetLayerRate(object, 0, entry.rate);
    return true;
}

// The layer's pose is the object's own transforms: every sampling starts from what the object holds and
// leaves its result there, so nothing is copied out and back. Only the frozen cross-fade works on a copy.
void PlayMainLayer(GameObject& object) {
    ObjectAnimationState& play = object.animation.playback;
    SteppingContext& context = Context();
    FrozenStart frozen;
    const bool slotted = HasAnimationSlots(object);
    if (MainTrackState(object)) {
        struct ObjectBlendState* blend = object.animation.blendState;
        context.boneMask = (play.layerFlags & LayerFlags::OverlaysActive) && blend
                               ? ObjectBlendState::FullBoneMask(*blend)
                               : nullptr;
        // This is a reference to the shared step time. The loop overwrites it with the part still
        // to be played, and it must be restored to the total afterwards.
        float& stepTime = StepTime();
        const float total = stepTime;
        // Holds the time still to be played, while total keeps the sign that tells AdvanceSequence
        // the direction.
        float a = total;
        bool handedOver = false;
        float handover = 0.0f;
        frozen.Apply(object);
        for (;;) {
            if (play.mainLayer.stopped) {
                a = 0.0f;
            } else {
                // A leftover that entries hand on without using any of it (entries of length 0) would
                // circle for ever; it is dropped once a whole pass of the sequence used none of it.
                const std::uint32_t passLength = SequencePassLength(slotted ? play.currentSet : nullptr);
                std::uint32_t idleEnds = 0;
                for (;;) {
                    stepTime = a;
                    TrackSource source;
                    if (slotted)
                        source.object = &object;
                    else
                        source.state = object.animation.trackState;
                    bool ended = false;
                    float leftover = 0.0f;
                    SampleTrackSourceInPlace(&object, source, &ended, &leftover, nullptr, false, false);
                    if (!ended) {
                        a = 0.0f;
                        break;
                    }
                    // The rate is read before the advance, which may bind an entry with another
                    // rate; the leftover belongs to the entry that just ended. A leftover of 0.1
                    // at rate 30 becomes 0.2, and at rate 60 it is unchanged.
                    const TrackState* first = source.First();
                    const float rate = first ? first->rate : 0.0f;
                    float w = rate != 0.0f ? leftover * 60.0f / rate : 0.0f;
                    if (!std::isfinite(w))
                        w = 0.0f;
                    bool continues = false;
                    if (slotted) {
                        {
                            // A request the advance makes is dated back to where the ended entry ran out.
                            const World::Rewind::RequestOffsetScope offset(w);
                            continues = AdvanceSequence(object, total < 0.0f);
                        }
                    } else if (object.animation.trackState) {
                        object.animation.trackState->flags |= TrackFlags::ReachedEnd;
                    }
                    TrackGroup* crossFade = play.crossFadeLayer;
                    if (w != 0.0f && (play.layerFlags & LayerFlags::CrossFadeActive) && crossFade) {
                        TrackState* fadeFirst = crossFade->states[0];
                        // The selector of the second channel state serves as storage for the
                        // float's bits. The flag set below tells the blend at the end of this
                        // function to read them back.
                        if (fadeFirst && fadeFirst->channelStates.size() >= 2)
                            fadeFirst->channelStates[1].selector = std::bit_cast<std::uint32_t>(w);
                        crossFade->rootMotionFlags |= RootMotionFlags::LeftoverHandedOver;
                        handedOver = true;
                        handover = w;
                        frozen.Apply(object);
                    }
                    // A pending request keeps the unused time for the animation it starts. If the
                    // sequence has ended, the loop is left with nothing more to sample.
                    if (play.pendingRequest || !continues) {
                        a = w;
                        break;
                    }
                    if (w == 0.0f) {
                        a = 0.0f;
                        break;
                    }
                    // An end counts as idle when it hands on at least as much time as it was
                    // given; any progress resets the count. For a single entry played once the
                    // limit is 2, so the third idle end in a row drops the time.
                    idleEnds = std::fabs(w) >= std::fabs(a) ? idleEnds + 1 : 0;
                    if (idleEnds > passLength) {
                        a = 0.0f;
                        break;
                    }
                    a = w;
                }
            }
            if (!play.pendingRequest)
                break;
            const std::uint8_t pending = play.pendingRequest;
            // Cleared before the request is made, so a new one raised during that call is not
            // wiped out.
            play.pendingRequest = 0;
            const std::uint32_t index = QueuedRequestIndex(play);
            // Any change the request makes to the world transform is undone before the pose is
            // evaluated.
            const World::TransformValue world = object.worldTransform;
            RequestObjectAnimation(&object, index, 0, nullptr);
            if (play.startFrame != 0)
                SetLayerTime(object, 0, static_cast<float>(play.startFrame) / 60.0f);
            // A value of 255 leaves the rate alone; any other value is itself the new rate.
            if (pending != 255) {
                const float rate = pending;
                if (play.mainLayer.rate != rate) {
                    play.mainLayer.rate = rate;
                    DistributeLayerRate(play.mainLayer.states, rate);
                }
            }
            object.worldTransform = world;
            EvaluateObjectPose(&object, 3);
            frozen.Apply(object);
            // The new animation gets the part of the step that follows the request. With a total
            // of 0.05, a pendingElapsed of 0.02 and nothing left over, it plays 0.03.
            a = total - play.pendingElapsed + a;
            play.pendingElapsed = 0.0f;
            if (a == 0.0f || play.mainLayer.stopped)
                break;
        }
        stepTime = total;

        // Read again here because the advances and requests above may have changed the cross-fade.
        TrackGroup* crossFade = play.crossFadeLayer;
        if (frozen.captured && FrozenCrossFade(play)) {
            ScratchPose pose;
            CapturePose(*pose, &object);
            if (!(play.notificationFlags & NotificationFlags::SkipThreeLink)) {
                // Runs while the object still holds the freshly sampled pose; WritePose below
                // replaces that with the blended one.
                World::Components::UpdateThreeLinkFromAnimation(object);
                play.notificationFlags |= NotificationFlags::ThreeLinkUpdated;
            }
            // A fade that received a handover covers only that part of the step. A value stored in
            // the cross-fade itself takes precedence and is used once.
            float b = handedOver ? handover : total;
            TrackState* fadeFirst = crossFade->states[0];
            if ((crossFade->rootMotionFlags & RootMotionFlags::LeftoverHandedOver) && fadeFirst &&
                fadeFirst->channelStates.size() >= 2) {
                b = std::bit_cast<float>(fadeFirst->channelStates[1].selector);
                crossFade->rootMotionFlags &= static_cast<std::uint8_t>(~RootMotionFlags::LeftoverHandedOver);
            }
            // The low six bits of the blend code hold the length in sixtieths of a second, less
            // one: 14 gives 15/60, or 0.25 seconds.
            const float length = static_cast<float>((crossFade->blendCode & 0x3F) + 1) / 60.0f;
            const float elapsed = static_cast<float>(crossFade->elapsed) / BlendTimeUnits;
            const float scale = object.timeScaleOn ? object.scaleFactor : 1.0f;
            const float u = elapsed + scale * b;
            // Once the fade has run its length, the sampled pose is written back unblended.
            if (length <= u) {
                play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
            } else {
                // Each step moves the frozen pose the share of the remaining fade that the step covers.
                const float k = scale * b / (length - elapsed);
                Pose& start = *frozen.pose;
                const std::size_t n = std::min(start.bones.size(), pose->bones.size());
                for (std::size_t j = 0; j < n; ++j) {
                    BlendTransform(start.bones[j], pose->bones[j], k);
                    pose->bones[j] = start.bones[j];
                }
                crossFade->elapsed =
                    static_cast<std::uint16_t>(std::clamp(std::trunc(u * BlendTimeUnits), 0.0f, 65535.0f));
            }
            WritePose(&object, *pose);
        }
    }
    // The context outlives this call, so a mask left in it would carry over to the next sampling.
    context.boneMask = nullptr;
}

} // namespace Engine::Animation
