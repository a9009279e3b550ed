/*
 * Turns a request for one of an object's animations into playback state. Requests that are already
 * playing, deferred or already queued leave early; for the rest a transition is chosen, which can
 * put another animation first and can copy the main layer into a cross-fade layer. Both that copy
 * and the reading of the old phase must come before the main layer is bound to the new set's first
 * entry. The transition word and the queued index stay in the object's playback state, where the
 * next request looks at them.
 */
#include "animation/sets/AnimationRequests.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/Pose.h"
#include "animation/objects/RootMotion.h"
#include "animation/sets/AnimationSet.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "core/AppState.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"
#include "world/update/WorldAI.h"

#include <optional>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Stands for no animation in the current and queued indices and in the low half of the transition
// word. As it is all ones, OR-ing it into that word clears the target and keeps the flag and code
// bytes.
constexpr std::uint16_t NoAnimationIndex = 0xFFFF;

struct Transition {
    std::uint16_t target = NoAnimationIndex;
    std::uint8_t flags = 0;
    std::uint8_t code = 0;

    // Packs the form FromOverride unpacks: target 5, flags 0x11 and code 2 give 0x02110005.
    std::uint32_t Word() const {
        return target | (static_cast<std::uint32_t>(flags) << 16) | (static_cast<std::uint32_t>(code) << 24);
    }
    bool Phased() const { return flags & (TransitionFlags::SamePhase | TransitionFlags::MirroredPhase); }
};

std::optional<Transition> FromItem(const IdTableItem* item) {
    if (!item)
        return std::nullopt;
    return Transition{static_cast<std::uint16_t>(item->value), item->byteValue, item->code};
}

Transition FromOverride(std::uint32_t word) {
    return {static_cast<std::uint16_t>(word & 0xFFFF), static_cast<std::uint8_t>(word >> 16),
            static_cast<std::uint8_t>(word >> 24)};
}

// The transition a request takes, if any (the first choice from the playing entry, the second from the
// first entry of the requested animation).
std::optional<Transition> ChooseTransition(const ObjectAnimationState& play, std::uint16_t index,
                                           bool restart, const std::uint32_t* override, bool inProgress,
                                           std::uint8_t inProgressFlags) {
    if (!TransitionsSwitch() || play.currentAnimation == NoAnimationIndex)
        return std::nullopt;
    const AnimationSlots& slots = *play.slots;
    std::optional<Transition> first;
    // An override naming the requested animation itself is no first choice, but it can still be
    // taken as the second one below.
    if (!override)
        first =
            FromItem(AnimationSlots::FindTransition(slots, play.currentAnimation, play.currentEntry, index));
    else if ((*override & 0xFFFF) != index)
        first = FromOverride(*override);
    // An entry transition is passed over here when the requested animation is already current.
    // With animation 3 current, a choice flagged 0x10 is returned for a request of 5, but for a
    // request of 3 it falls through to the stricter test below.
    if (first && (index != play.currentAnimation || !(first->flags & TransitionFlags::EntryTransition)))
        return first;
    // With a transition under way and nothing queued behind it, the requested animation's own
    // entry transition is not considered, unless the running transition carries EvenWhenCurrent.
    if (inProgress && !(inProgressFlags & TransitionFlags::EvenWhenCurrent) &&
        play.queuedAnimation == NoAnimationIndex)
        return std::nullopt;
    const std::optional<Transition> second =
        override ? FromOverride(*override) : FromItem(AnimationSlots::FindTransition(slots, index, 0, index));
    // For the animation that is already current, an entry transition needs either a restart or its
    // own EvenWhenCurrent flag; otherwise the request goes on without a transition.
    if (second && (second->flags & TransitionFlags::EntryTransition) &&
        (restart || index != play.currentAnimation || (second->flags & TransitionFlags::EvenWhenCurrent)))
        return second;
    return std::nullopt;
}

// Whether the state's first channel stands at the end of its last key.
bool AtEndOfLastKey(const TrackState* state) {
    if (!TrackState::IsLive(state) || state->set->channels.empty())
        return false;
    const Channel& channel = state->set->channels[0];
    const std::uint32_t count = KeyCount(channel);
    const ChannelState& cs = state->channelStates[0];
    // Channel time is in seconds and key durations are in sixtieths of a second, so a last key of
    // duration 30 is over at time 0.5. The count test comes first because an empty channel has no
    // last key to read.
    return count > 0 && cs.keyIndex + 1u >= count &&
           cs.time * 60.0 >= static_cast<double>(channel.keys[count - 1].duration);
}

// A new cross-fade layer holding copies of the main layer's states, taking over from the main layer.
void StartCrossFade(GameObject& object, const Transition& e) {
    ObjectAnimationState& play = object.animation.playback;
    // Read before the older cross-fade is mixed and destroyed, because it decides further down
    // whether the new layer is marked Frozen.
    const bool live = play.layerFlags & LayerFlags::CrossFadeActive;
    if (HasLiveCrossFade(object)) {
        MixObjectLayers(&object);
        play.notificationFlags = NotificationFlags::SkipThreeLink;
    }
    DestroyHeapLayer(play.crossFadeLayer, false);
    TrackGroup& main = play.mainLayer;
    TrackGroup* layer = CreateHeapLayer();
    // Only the states the group bit puts in use are copied: they are the ones the layer releases.
    const std::size_t count = main.states[0] ? main.Count() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TrackState* from = main.states[i];
        if (!from)
            continue;
        TrackState* to = CreateTrackState();
        // A copy points to the same channel set as its source but has its own channel states, so
        // it keeps its key positions when the main layer is bound to something else.
        to->set = from->set;
        to->channelStates = from->channelStates;
        to->flags = from->flags;
        to->synchronisedWeighting = from->synchronisedWeighting;
        to->keepWeight = from->keepWeight;
        to->keepKeep = from->keepKeep;
        to->length = from->length;
        to->rate = from->rate;
        to->weight = from->weight;
        to->secondWeight = from->secondWeight;
        layer->states[i] = to;
    }
    layer->mode = main.mode;
    layer->stopped = main.stopped;
    layer->layerShort = main.layerShort;
    layer->rate = main.rate;
    // The current animation and entry still name the outgoing ones here; the caller overwrites
    // them only after this function returns.
    layer->sourceAnimation = play.currentAnimation;
    layer->sourceEntry = play.currentEntry;
    layer->flags = static_cast<std::uint8_t>(e.flags | (live ? GroupFlags::Frozen : 0));
    layer->blendCode = e.code;
    layer->elapsed = 0;
    if (main.stopped || AtEndOfLastKey(main.states[0])) {
        // The ended source drives root motion by its last velocity.
        layer->flags |= GroupFlags::SourceEnded;
        layer->rootMotionFlags = RootMotionFlags::ComputeVelocity;
    }
    play.crossFadeFlags = static_cast<std::int8_t>(layer->flags);
    play.crossFadeLayer = layer;
    play.layerFlags |= LayerFlags::CrossFadeActive;

    TrackSource source;
    source.layer = layer;
    TrackState* first = layer->states[0];
    // The weighting flag is cleared on the copy, before the pose is sampled from it, and the main
    // layer's state keeps its own. With no live members to sample, the object's attachment offset
    // serves as the pose.
    if (TrackSource::HasLiveGroupMembers(source) && first->synchronisedWeighting) {
        first->synchronisedWeighting = 0;
        SampleRootTransform(&object, source, play.crossFadePose);
    } else {
        play.crossFadePose = object.attachmentOffset;
    }
}

// Binds the first entry of the now current set and starts it; false when the binding fails.
bool StartFirstEntry(GameObject& object, const AnimationSet& set, bool skipIfSame) {
    ObjectAnimationState& play = object.animation.playback;
    const AnimationSetEntry& entry = set.entries[0];
    // A failed binding returns before the main layer is marked active or the entry's rate and
    // repeat count are set, and it also switches the cross-fade off.
    if (!BindMainLayerToEntry(object, entry, true, false, skipIfSame)) {
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
        return false;
    }
    // In game 0 an entry without a part binding falls back to the default one; in other games such
    // an entry leaves the current binding alone. Parts are rebound only when the binding really
    // changes.
    if ((Core::CurrentGame() == 0 || entry.partBinding) && (object.flagWord & Flags::Animated)) {
        ChannelByteMap* binding = entry.partBinding ? entry.partBinding : play.defaultPartBinding;
        if (binding && binding != play.currentPartBinding) {
            play.currentPartBinding = binding;
            RebindObjectParts(&object);
        }
    }
    play.layerFlags |= LayerFlags::MainActive;
    play.currentEntry = 0;
    play.repeatsLeft = entry.repeatCount;
    if ((object.flagWord & Flags::Dynamics) && object.dynamics) {
        std::uint32_t& flags = object.dynamics->recordFlags;
        // Bits 4 to 6 of the entry's flag byte replace bits 18 to 20 of the record flags, and the
        // low four bits become the layer mode below. A flag byte of 0x35 gives 3 here and mode 5.
        flags = (flags & ~(7u << 18)) | (static_cast<std::uint32_t>((entry.flagByte >> 4) & 7) << 18);
    }
    play.mainLayer.mode = entry.flagByte & 0x0F;
    play.mainLayer.stopped = 0;
    SetLayerRate(object, 0, entry.rate);
    play.started = 1;
    return true;
}

// Puts the new animation at the phase the replaced one stood at.
void MatchPhase(GameObject& object, const Transition& e, float position, float length) {
    // The length must be above zero, which the caller checks before the division. Position 0.5 in
    // a length of 2 is a share of 0.25; in a new animation of length 4 that gives time 1.0 with
    // SamePhase and 3.0 with MirroredPhase. SamePhase wins if both flags are set.
    ObjectAnimationState& play = object.animation.playback;
    const float share = position / length;
    const float p = (e.flags & TransitionFlags::SamePhase) ? share : 1.0f - share;
    const float time = p * TrackState::FirstChannelLength(play.mainLayer.states[0]);
    SetLayerTime(object, 0, time);
    // The second weight becomes the matched time in sixtieths times the state's weight: time 1.0
    // and weight 0.5 give 30. At time zero it is left as it is.
    if (time * 60.0f > 0.0f)
        for (TrackState* state : play.mainLayer.states)
            if (TrackState::IsLive(state))
                state->secondWeight = time * 60.0f * state->weight;
    EvaluateObjectPose(&object, 1);
}

// A time-scaled object's started request goes into its rewind history while the recorder records.
void RecordForRewind(GameObject& object) {
    if (object.timeScaleOn)
        World::Rewind::RecordAnimationRequest(&object, object.animation.playback.requestVariant);
}

} // namespace

std::uint8_t& TransitionsSwitch() {
    // Callers receive a reference to this one static value, so assigning through it changes the
    // switch for every later request. At 0 the test for a transition under way is skipped as well.
    static std::uint8_t on = 1;
    return on;
}

bool RequestObjectAnimation(GameObject* object, std::uint32_t word, std::uint32_t forced,
                            const std::uint32_t* override) {
    if (!object || !object->animation.playback.slots)
        return false;
    ObjectAnimationState& play = object->animation.playback;
    if (Core::CurrentGame() == 2) {
        // A time-scaled object's segment chain takes its detached segments back.
        if (object->segmentChain && object->timeScaleOn)
            if (World::SegmentChain::Controller* chain = World::SegmentChain::FindController(object);
                chain && chain->state.detached)
                chain->ReattachSegments();
        play.requestVariant = (word & RequestVariantZero) ? 0 : 1;
        word &= ~RequestVariantZero;
    } else {
        play.requestVariant = 1;
    }
    const bool restart = word & RequestRestart;
    const auto index = static_cast<std::uint16_t>(word & 0xFFFF);
    if (restart) {
        // A request for the animation already playing succeeds without touching anything. If its
        // main layer has stopped, the request counts as forced, so the same entry is not skipped
        // when it is bound again.
        forced = 1;
    } else if (forced == 0 && index == play.currentAnimation && play.mainLayer.states[0]) {
        if (!play.mainLayer.stopped)
            return true;
        forced = 1;
    }

    SteppingContext& context = Context();
    // Nothing is started while deferral is on: the index and the time consumed so far are stored
    // as a pending request, and the caller still gets true.
    if (context.deferral) {
        play.pendingRequest = 255;
        play.pendingElapsed = context.consumedTime;
        play.queuedAnimation = index;
        return true;
    }
    AnimationSlots& slots = *play.slots;
    if (index >= slots.sets.size())
        return false;

    bool inProgress = false;
    std::uint8_t inProgressFlags = 0;
    // A target in the low half of the word means that an earlier transition has not finished. If
    // the requested animation is the one queued behind it, the request is already on its way.
    if (TransitionsSwitch() && (play.transition & 0xFFFF) != NoAnimationIndex) {
        if (index == play.queuedAnimation)
            return true;
        inProgress = true;
        inProgressFlags = static_cast<std::uint8_t>(play.transition >> 16);
    }
    // Drops the old target only now, after its flags were saved for the choice below.
    play.transition |= NoAnimationIndex;

    const std::optional<Transition> e =
        ChooseTransition(play, index, restart, override, inProgress, inProgressFlags);
    float position = 0.0f;
    float length = 0.0f;
    // The old position and length have to be read here, since binding the new entry replaces what
    // the main layer holds. If the first state is not live, the length stays zero and the phase
    // matching is skipped.
    if (e && e->Phased()) {
        const TrackState* first = play.mainLayer.states[0];
        if (TrackState::IsLive(first)) {
            position = TrackState::Elapsed(first);
            length = TrackState::FirstChannelLength(first);
        }
    }
    // A transition whose low six code bits are all zero makes no cross-fade layer, though its
    // target and flags still apply.
    const bool crossFade = e && (e->code & 0x3F) != 0;
    std::uint16_t start = index;
    if (crossFade)
        StartCrossFade(*object, *e);
    else if (!e)
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
    // The transition's target plays first and the requested animation waits in the queue: a
    // request for 7 through a transition to 4 starts 4 and queues 7.
    if (e) {
        play.queuedAnimation = index;
        play.transition = e->Word();
        start = e->target;
    }

    // The earlier range check covered the requested index; a transition's target can be a
    // different one, so it is checked too.
    if (start >= slots.sets.size())
        return false;
    AnimationSet* set = slots.sets[start];
    play.currentSet = set;
    play.currentAnimation = start;
    // A missing or empty set counts as a request taken: it becomes current, both layers are
    // switched off and nothing is bound.
    if (!set || set->entries.empty()) {
        play.layerFlags &= static_cast<std::uint8_t>(~(LayerFlags::MainActive | LayerFlags::CrossFadeActive));
        RecordForRewind(*object);
        return true;
    }
    // Binding may be skipped for an identical entry only when the request is not forced and no
    // cross-fade was started from the main layer.
    if (!StartFirstEntry(*object, *set, forced == 0 && !crossFade))
        return false;
    if (e && e->Phased() && length > 0.0f)
        MatchPhase(*object, *e, position, length);
    // When the transition leads straight to the requested animation, nothing is left to follow it,
    // so the target and the queue are cleared.
    if (e && play.currentAnimation == play.queuedAnimation) {
        play.transition |= NoAnimationIndex;
        play.queuedAnimation = NoAnimationIndex;
    }
    // Comes after the phase matching, so a start frame set during an AI pass overrides the matched
    // time. Frame 30 starts at 0.5 seconds.
    if (World::AIPassState().passRunning && play.startFrame != 0)
        SetLayerTime(*object, 0, static_cast<float>(play.startFrame) / 60.0f);
    TrackSource main;
    main.object = object;
    // With no live members in the main layer, the object is stepped once by zero time before the
    // request is recorded.
    if (!TrackSource::HasLiveGroupMembers(main))
        StepObjectWithTime(object, 0.0f);
    RecordForRewind(*object);
    return true;
}

} // namespace Engine::Animation
