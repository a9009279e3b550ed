/*
 * Runs an object's animation step: fades advance, the main layer plays, then a live cross-fade or
 * the overlays are applied, and the resulting displacement goes to the entry-mode motion.
 * UpdateObjectAnimation puts the dynamics velocity and a flag-guarded settle in front of that
 * step, and StepObjectWithTime wraps it with a step time of its own. Time travels through the
 * shared stepping context, so a stage that changes it affects the stages after it until it is set
 * back. The other functions choose the main track state, sample root transforms and restore
 * recorded playback.
 */
#include "animation/objects/ObjectAnimation.h"

#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ObjectBlendState.h"
#include "animation/objects/Pose.h"
#include "animation/objects/RootMotion.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// The rate at which a layer of entry mode 2 follows the object's movement: the frames per second that
// cover the distance moved over the step, so that a step of 1/60 s plays at the authored speed. An object
// that does not move, or a step of no time, gives 1.
float MovementRate(const Math::Vec3& v, float t) {
    const float moved = Math::Dot(v, v) * t * t;
    // Without this test an object at rest would give 0/0, and a step of no time would give 255.
    if (moved == 0.0f)
        return 1.0f;
    // The speed cancels out and leaves 1/|t|: a step of 1/30 s gives 30, and steps shorter than
    // 1/255 s are held at 255.
    return std::min(255.0f, std::sqrt(Math::Dot(v, v) / moved));
}

bool LiveCrossFade(const ObjectAnimationState& play) {
    // The pointer alone proves nothing, because StepCrossFade ends a fade by clearing the flag and
    // leaves the layer in place.
    return (play.layerFlags & LayerFlags::CrossFadeActive) && play.crossFadeLayer &&
           !(play.crossFadeLayer->flags & GroupFlags::Frozen);
}

// Step 5 of the object step: the fade of a live cross-fade layer and its root motion.
void StepCrossFade(GameObject& object, float t, const Math::Vec3* velocity, const Math::Vec3& start) {
    ObjectAnimationState& play = object.animation.playback;
    TrackGroup& fade = *play.crossFadeLayer;
    TrackState* first = fade.states[0];
    float a = t;
    // With LeftoverHandedOver set, the second channel state's selector holds a time in seconds as
    // raw float bits, and that time replaces the step.
    if ((fade.rootMotionFlags & RootMotionFlags::LeftoverHandedOver) && first &&
        first->channelStates.size() >= 2)
        a = std::bit_cast<float>(first->channelStates[1].selector);
    // The step time is still a on return, also when the fade ends below; StepObjectAnimation sets
    // it back to t before the overlays run.
    StepTime() = a;
    // A blendCode of 0x0E gives (14 + 1) / 60 = 0.25 s. The added 1 keeps the length above zero
    // for the division below.
    const float length = static_cast<float>((fade.blendCode & 0x3F) + 1) / 60.0f;
    const float scale = object.timeScaleOn ? object.scaleFactor : 1.0f;
    const float elapsed = static_cast<float>(fade.elapsed) / BlendTimeUnits + scale * a;
    if (elapsed >= length) {
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
        return;
    }
    const float f = ApplyEasing(elapsed / length, fade.blendCode & 0x40, fade.blendCode & 0x80);
    if (first && !first->channelStates.empty())
        first->channelStates[0].selector = std::bit_cast<std::uint32_t>(f);
    // A step of 1/60 s adds 256 units. The longest fade, 64 frames, is 16384 units, so running
    // fades fit the 16 bits; the lower bound catches a negative time.
    fade.elapsed =
        static_cast<std::uint16_t>(std::clamp(std::trunc(elapsed * BlendTimeUnits), 0.0f, 65535.0f));
    if (velocity && fade.mode == 2) {
        const float rate = MovementRate(*velocity, scale * a);
        if (rate != fade.rate) {
            fade.rate = rate;
            DistributeLayerRate(fade.states, rate);
        }
    }
    StepCrossFadeRootMotion(&object, fade, a, start, f);
}

} // namespace

// The number of exceptions already in flight is the baseline, so a guard made during another
// unwinding can still tell its own failure from a normal exit.
EvaluationGuard::EvaluationGuard() : saved_(Context()), exceptions_(std::uncaught_exceptions()) {}

EvaluationGuard::~EvaluationGuard() {
    // A normal exit leaves the context as the evaluation set it. The step time is not among the
    // fields put back here; RestoreStepTime handles it.
    if (std::uncaught_exceptions() <= exceptions_)
        return;
    SteppingContext& context = Context();
    context.animatedObject = saved_.animatedObject;
    context.currentObject = saved_.currentObject;
    context.trackState = saved_.trackState;
    context.channelSet = saved_.channelSet;
    context.transformTarget = saved_.transformTarget;
}

// Not built yet: tracks, blend records and values records keep what they hold.
void RetainTrackData(TrackState*) {}

// The temporary group only borrows the pointer: TrackGroup has no destructor, so the state
// outlives it.
void DistributeLayerWeight(TrackState* state, float rate) {
    TrackGroup single;
    single.states[0] = state;
    DistributeLayerRate(single.states, rate);
}

void RefreshBlendRecords(vur::ziz::GameObject*) {}

void UpdateObjectAnimation(GameObject* object) {
    if (!object)
        return;
    Math::Vec3 velocity;
    const Math::Vec3* given = nullptr;
    if ((object->flagWord & Flags::Dynamics) && object->dynamics) {
        velocity = object->dynamics->Velocity();
        given = &velocity;
    }
    ObjectAnimationState& play = object->animation.playback;
    std::uint8_t& flags = object->animation.animationFlags;
    TrackState* main = MainTrackState(*object);
    const bool shown =
        object->state.drawn && !object->state.culled && (Core::CurrentGame() == 0 || !object->state.hidden);
    // The settle waits until the object is shown and its main state is live; until then Settled
    // stays clear and the test repeats on later updates.
    if (shown && TrackState::IsLive(main) && !(flags & AnimationFlags::Settled)) {
        SetLayerTime(*object, 0, TrackState::Elapsed(main));
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
        flags |= AnimationFlags::Settled;
        // The step below skips a stopped layer that has no pending request, so the layer is
        // released for one play over zero seconds and then stopped again.
        if (play.mainLayer.stopped) {
            play.mainLayer.stopped = 0;
            float& stepTime = StepTime();
            const float saved = stepTime;
            stepTime = 0.0f;
            PlayMainLayer(*object);
            StepTime() = saved;
            play.mainLayer.stopped = 1;
        }
    }
    StepObjectAnimation(object, StepTime(), given);
}

void StepObjectAnimation(GameObject* object, float t, const Math::Vec3* velocity) {
    if (!object)
        return;
    EvaluationGuard guard;
    ObjectAnimationState& play = object->animation.playback;
    // Both positions must be read before anything plays: the first is the base of the
    // displacement, the second goes to the cross-fade's root motion.
    const Math::Vec3 before = object->worldTransform.matrix.Translation();
    const Math::Vec3 start = PoseTranslation(*object);
    float& stepTime = StepTime();
    const float saved = stepTime;
    stepTime = t;
    struct RestoreStepTime {
        float saved;
        ~RestoreStepTime() { StepTime() = saved; }
    } restore{saved};

    struct ObjectBlendState* blend = object->animation.blendState;
    const bool overlays = (play.layerFlags & LayerFlags::OverlaysActive) && blend;
    // This comes before the main-state test, so fades advance even on an object that has no main
    // state.
    if (overlays)
        ObjectBlendState::AdvanceFades(*blend, t);
    if (!MainTrackState(*object))
        return;
    if (!play.mainLayer.stopped && velocity && play.mainLayer.mode == 2)
        SetLayerRate(*object, 0, MovementRate(*velocity, t));
    // A pending request gets a stopped layer played as well.
    if (!play.mainLayer.stopped || play.pendingRequest)
        PlayMainLayer(*object);
    if (LiveCrossFade(play))
        StepCrossFade(*object, t, velocity, start);
    StepTime() = t;
    // Blends and overlays may have started or ended a layer on the way: look again.
    blend = object->animation.blendState;
    // Overlays give way to a live cross-fade. Weights strictly between 0 and 1 need mixing;
    // otherwise the layers are evaluated directly.
    if ((play.layerFlags & LayerFlags::OverlaysActive) && blend && !LiveCrossFade(play)) {
        if (ObjectBlendState::IsFading(*blend))
            MixObjectLayers(object);
        else if (!RewindPlayback())
            EvaluateOverlayLayers(*object, *blend);
    }
    // The attached transform is brought up to date first so that the displacement measured below
    // includes it.
    if (object->flagWord & Flags::Attached)
        object->UpdateAttachedTransform();
    const Math::Vec3 after = object->worldTransform.matrix.Translation();
    ApplyEntryModeMotion(object, t, velocity, {after.x - before.x, after.y - before.y, after.z - before.z});
}

bool StepObjectWithTime(GameObject* object, float seconds) {
    // The test comes before the context is touched, since a NaN or infinite step would spread into
    // elapsed times and fade weights.
    if (!std::isfinite(seconds))
        return false;
    SavedStepping saved;
    StepTime() = seconds;
    UpdateObjectAnimation(object);
    return true;
}

void EvaluateObjectPose(GameObject* object, int flags) {
    if (!object || (object->flagWord & (Flags::Animated | Flags::FollowsOffset)) !=
                       (Flags::Animated | Flags::FollowsOffset))
        return;
    if (!MainTrackState(*object))
        return;
    SteppingContext& context = Context();
    const std::int32_t deferral = context.deferral;
    {
        SavedStepping saved;
        ObjectAnimationState& play = object->animation.playback;
        if (flags & 1) {
            TrackSource source;
            if (HasAnimationSlots(*object))
                source.object = object;
            else
                source.state = object->animation.trackState;
            // Sampling works on a copy, and the offset is replaced only after the call has
            // returned.
            World::TransformValue reference = object->attachmentOffset;
            SampleRootTransform(object, source, reference);
            object->attachmentOffset = reference;
        }
        if ((flags & 2) && LiveCrossFade(play)) {
            TrackSource source;
            source.layer = play.crossFadeLayer;
            SampleRootTransform(object, source, play.crossFadePose);
        }
    }
    // This runs after the inner scope has put the context back, so it has the last word. The value
    // is reduced to a flag: 3 comes back as 1.
    context.deferral = deferral != 0 ? 1 : 0;
}

TrackState* SingleTrackState(const vur::ziz::GameObject& object) {
    return HasAnimationSlots(object) ? nullptr : object.animation.trackState;
}

bool HasAnimationSlots(const vur::ziz::GameObject& object) {
    return object.animation.playback.slots != nullptr;
}

// With slots there is no fallback: a missing state 0 gives null even if a single track state
// exists.
TrackState* MainTrackState(const vur::ziz::GameObject& object) {
    if (HasAnimationSlots(object))
        return object.animation.playback.mainLayer.states[0];
    return SingleTrackState(object);
}

void StartRecordedAnimation(GameObject* object, std::uint32_t animationIndex, float rate, float seekSeconds,
                            std::uint16_t queuedIndex, std::uint32_t transition) {
    if (!object)
        return;
    {
        std::uint8_t& transitions = TransitionsSwitch();
        const std::uint8_t saved = transitions;
        transitions = 0;
        struct Restore {
            std::uint8_t& value;
            std::uint8_t saved;
            ~Restore() { value = saved; }
        } restore{transitions, saved};
        // Transitions are off for this call only; the scope's destructor restores the switch even
        // if the request throws.
        RequestObjectAnimation(object, animationIndex, 1, nullptr);
    }
    SetLayerTime(*object, 0, 0.0f);
    SetLayerRate(*object, 0, rate);
    SeekAnimationSet(*object, seekSeconds);
    ObjectAnimationState& play = object->animation.playback;
    // Settled keeps the next UpdateObjectAnimation from running its settle over the restored time.
    // The queued index and transition are written after the request, so the recorded values
    // replace whatever it left there.
    object->animation.animationFlags |= AnimationFlags::Settled;
    play.started = 1;
    play.queuedAnimation = queuedIndex;
    play.transition = transition;
}

void ReplayOverlayLayers(GameObject* object, const std::uint32_t* layerIndices, int layerCount,
                         float seconds) {
    if (!object || !layerIndices)
        return;
    struct ObjectBlendState* blend = object->animation.blendState;
    if (!blend)
        return;
    ObjectAnimationState& play = object->animation.playback;
    if (Core::CurrentGame() == 0 && layerIndices[0] == 0xFFFFFFFF) {
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::OverlaysActive);
        NotifyRewindTrack(*object);
        return;
    }
    const std::uint8_t savedLayer = blend->currentLayer;
    float& stepTime = StepTime();
    const float savedTime = stepTime;
    bool started = false;
    for (int i = 0; i < layerCount && i < 2; ++i) {
        // StartAnimationOnLayer and StopOverlayLayer find their layer through currentLayer in the
        // later games, so it is borrowed here and put back at the end.
        blend->currentLayer = static_cast<std::uint8_t>(i);
        if (layerIndices[i] == 0xFFFFFFFF) {
            StopOverlayLayer(*object, *blend, 0);
        } else {
            StartAnimationOnLayer(*object, *blend, layerIndices[i], true);
            started = true;
        }
    }
    // Both calls walk the layers themselves, so they run once after the loop; inside it, an
    // earlier layer could be advanced twice.
    if (started) {
        ObjectBlendState::AdvanceFades(*blend, seconds);
        stepTime = seconds;
        EvaluateOverlayLayers(*object, *blend);
    }
    blend->currentLayer = savedLayer;
    StepTime() = savedTime;
}

} // namespace Engine::Animation
