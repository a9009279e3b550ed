/*
 * Works out where a fading layer and the playing entry's mode leave an object.
 * StepCrossFadeRootMotion samples the layer's root channels or, once a root velocity is flagged,
 * extrapolates through ApplyRootMotion. A layer that reaches its end goes on into another entry of
 * its source set or stops, which switches it to the velocity. The layer's rootMotionFlags and the
 * object's rootVelocity and crossFadePose carry this from step to step. Sampling takes its
 * duration from the shared StepTime(), which is overwritten here and restored before the blend.
 * Translations are in pose space, so world deltas pass through DeltaToParentSpace for attached
 * objects.
 */
#include "animation/objects/RootMotion.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/channels/TransformKeys.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/Pose.h"
#include "animation/sets/AnimationSet.h"
#include "animation/tracks/TrackState.h"
#include "core/math/Transform.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <bit>
#include <cmath>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Dynamics record bits that let a contact normal keep the velocity's part along it.
constexpr std::uint32_t NormalRuleOn = 0x4;
constexpr std::uint32_t NormalRuleOff = 0x40000;

// A layer that runs out of its sequence hands leftover time on; a sequence of entries that last no time
// could do so for ever, so the hand-over ends after this many entries within one step.
constexpr int MaxEntryHandovers = 64;

// The flag is raised along with the matrix, so that a transform marked as having no translation
// does not lose the delta.
void AddTranslation(World::TransformValue& value, const Math::Vec3& delta) {
    Math::Transform::Value& m = value.matrix;
    m.SetTranslation(m.Translation() + delta);
    value.flags.hasTranslation = 1;
}

void SetPoseTranslation(GameObject& object, const Math::Vec3& t) {
    World::TransformValue& pose = PoseTransformOf(object);
    pose.matrix.SetTranslation(t);
    pose.flags.hasTranslation = 1;
}

// False for infinities and NaN alike; callers test a result with it before storing it in the
// object.
bool Finite(const Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The modes in which a fading layer's root motion is played; in the others StepCrossFadeRootMotion
// only carries the cross-fade anchors along.
bool RootMotionMode(std::uint8_t mode) {
    return mode == 0 || mode == 1 || mode == 8 || mode == 9;
}

// The blend factor a cross-fade layer keeps in its first channel state's selector.
std::uint32_t* BlendFactorWord(TrackGroup& layer) {
    TrackState* first = layer.states[0];
    return first && !first->channelStates.empty() ? &first->channelStates[0].selector : nullptr;
}

// Hands leftover animation time (w seconds at the layer's pace) to the layer's next sampling.
void HandOver(TrackGroup& layer, float w) {
    TrackState* first = layer.states[0];
    // The second channel state's selector stores the float's bits, as the first one's stores the
    // blend factor. A layer with fewer than two channel states gets only the flag.
    if (first && first->channelStates.size() >= 2)
        first->channelStates[1].selector = std::bit_cast<std::uint32_t>(w);
    layer.rootMotionFlags |= RootMotionFlags::LeftoverHandedOver;
}

// Samples the layer's root channels over the stepping context's step time, with the cross-fade pose as
// where root keys write; true when the layer's source reached its end, with the leftover time in seconds.
bool SampleLayerRoot(GameObject& object, TrackGroup& layer, float& leftover) {
    ScratchPose base;
    CapturePose(*base, &object);
    ScratchPose sampled;
    TrackSource source;
    // The secondLayer field, not layer, is what makes sampling take the time left by HandOver.
    source.secondLayer = &layer;
    bool ended = false;
    float k = 0.0f;
    if (SampleTrackSource(&object, source, *base, *sampled, &ended, &k,
                          &object.animation.playback.crossFadePose, true, true))
        WritePose(&object, *sampled);
    leftover = k;
    return ended;
}

// The layer stops at its source: its root velocity moves the object on from where it stands.
void StopAtSource(GameObject& object, TrackGroup& layer, float leftover) {
    layer.stopped = 1;
    // ApplyRootMotion below derives the velocity at once and swaps this flag for VelocityValid, so
    // later steps extrapolate instead of sampling the ended source.
    layer.rootMotionFlags |= RootMotionFlags::ComputeVelocity;
    layer.flags |= GroupFlags::SourceEnded;
    ApplyRootMotion(&object, layer, leftover, PoseTranslation(object));
}

// Plays the layer on through its own source animation set after its source ended.
void ContinueInSourceSet(GameObject& object, TrackGroup& layer, float leftover) {
    ObjectAnimationState& play = object.animation.playback;
    float& stepTime = StepTime();
    for (int handovers = 0;; ++handovers) {
        const TrackState* first = layer.states[0];
        const float rate = first ? first->rate : 0.0f;
        // With a first-state rate of 30, a leftover of 0.01 gives w = 0.02. A zero rate gives 0
        // instead of a division by zero, and the loop then ends once the next entry is bound.
        float w = rate != 0.0f ? leftover * 60.0f / rate : 0.0f;
        if (!std::isfinite(w))
            w = 0.0f;
        AnimationSlots* slots = play.slots;
        AnimationSet* set = slots && layer.sourceAnimation < slots->sets.size()
                                ? slots->sets[layer.sourceAnimation]
                                : nullptr;
        // Without a usable set or entry there is nothing to go on to. The count lets 64 entries be
        // bound in one step; the next pass stops the layer.
        if (!set || set->entries.empty() || layer.sourceEntry == 255 || handovers >= MaxEntryHandovers) {
            StopAtSource(object, layer, w);
            return;
        }
        const int count = static_cast<int>(set->entries.size());
        int next = layer.sourceEntry + 1;
        if (next >= count) {
            // Past the last entry the set either ends or jumps to its loop target: with 3 entries,
            // sourceEntry 2 and loopTarget 1, next goes from 3 to 1.
            if (set->loopTarget == NoLoopTarget) {
                StopAtSource(object, layer, w);
                return;
            }
            next = set->loopTarget;
        }
        // A loop target beyond the entries is held to the last one, which keeps the index below in
        // range.
        if (next >= count)
            next = count - 1;
        // The fade must go on at the same blend factor in the new entry. It is kept by value and
        // its word looked up again after BindEntry, so nothing relies on the old channel states
        // surviving the bind.
        std::uint32_t* factorWord = BlendFactorWord(layer);
        const std::uint32_t factor = factorWord ? *factorWord : 0;
        if (!TrackGroup::BindEntry(layer, layer.rate, set->entries[static_cast<std::size_t>(next)], false,
                                   next == layer.sourceEntry)) {
            StopAtSource(object, layer, w);
            return;
        }
        layer.sourceEntry = static_cast<std::uint8_t>(next);
        if ((factorWord = BlendFactorWord(layer)))
            *factorWord = factor;
        if (w == 0.0f) {
            play.crossFadePose = object.worldTransform;
            return;
        }
        HandOver(layer, w);
        // This overwrites the shared step time without restoring it; StepCrossFadeRootMotion does
        // that after the call.
        stepTime = w;
        if (!SampleLayerRoot(object, layer, leftover))
            return;
    }
}

} // namespace

Math::Vec3 PoseTranslation(const GameObject& object) {
    return PoseTransformOf(object).matrix.Translation();
}

bool HasLiveCrossFade(const GameObject& object) {
    const ObjectAnimationState& play = object.animation.playback;
    return (play.layerFlags & LayerFlags::CrossFadeActive) && play.crossFadeLayer &&
           !(play.crossFadeLayer->flags & GroupFlags::Frozen);
}

void StepCrossFadeRootMotion(GameObject* target, TrackGroup& layer, float a, const Math::Vec3& start,
                             float f) {
    if (!target)
        return;
    GameObject& object = *target;
    if ((layer.flags & GroupFlags::NoRootMotion) || !RootMotionMode(layer.mode)) {
        // The layer adds no motion of its own here, but its anchors still have to follow what the
        // object has moved since the step began.
        ShiftAnimationAnchors(&object, PoseTranslation(object) - start, AnchorParts::CrossFade);
        return;
    }
    // A full copy, because sampling may also change rotation and scale, and only the translation
    // is to be kept from it.
    const World::TransformValue before = PoseTransformOf(object);
    const Math::Vec3 g = before.matrix.Translation();
    float& stepTime = StepTime();
    const float saved = stepTime;
    stepTime = a;
    if (layer.rootMotionFlags & (RootMotionFlags::ComputeVelocity | RootMotionFlags::VelocityValid)) {
        ApplyRootMotion(&object, layer, a, start);
    } else {
        float leftover = 0.0f;
        if (SampleLayerRoot(object, layer, leftover))
            ContinueInSourceSet(object, layer, leftover);
    }
    stepTime = saved;

    const Math::Vec3 k = PoseTranslation(object);
    // k is where the fading layer put the object and g where it stood before. With g.x = 10, k.x =
    // 14 and f = 0.25, l.x is 13: three quarters of the layer's 4 units remain.
    const Math::Vec3 l = k + (g - k) * f;
    if (!Finite(l))
        return;
    World::TransformValue& pose = PoseTransformOf(object);
    pose = before;
    SetPoseTranslation(object, l);
    // The reference transform has not followed this motion yet, so it takes the object's whole net
    // move.
    ShiftAnimationAnchors(&object, l - g, AnchorParts::Reference);
    // On the velocity path ApplyRootMotion has already shifted these anchors by k - start; adding
    // l - k brings them to l - start, in line with the object.
    ShiftAnimationAnchors(&object, l - k, AnchorParts::CrossFade);
}

void ApplyEntryModeMotion(GameObject* target, float t, const Math::Vec3* velocity, const Math::Vec3& d) {
    if (!target)
        return;
    GameObject& object = *target;
    const std::uint8_t mode = object.animation.playback.mainLayer.mode;
    World::Dynamics::State* dynamics = (object.flagWord & Flags::Dynamics) ? object.dynamics : nullptr;
    // velocity is only tested for null; the speed itself is read from the dynamics state. A zero t
    // is ruled out because the displacement is divided by it below.
    const bool toDynamics = mode == 0 && velocity && t != 0.0f && dynamics;
    if (mode != 6 && !toDynamics)
        return;
    // The world transform has to be put back first, since the local one is then rebuilt from it.
    // The anchors are in pose space, so an attached object shifts them by the parent-space delta.
    AddTranslation(object.worldTransform, -d);
    Math::Vec3 local = d;
    if (object.flagWord & Flags::Attached) {
        object.UpdateLocalFromWorld();
        local = DeltaToParentSpace(&object, d);
    }
    ShiftAnimationAnchors(&object, -local, AnchorParts::Both);
    if (!toDynamics)
        return;
    Math::Vec3 c;
    const Math::Vec3* normal = dynamics->contactNormal;
    if ((dynamics->recordFlags & NormalRuleOn) && !(dynamics->recordFlags & NormalRuleOff) && normal &&
        (normal->x != 0.0f || normal->y != 0.0f || normal->z != 0.0f)) {
        const Math::Vec3 n = Math::Normalize3(*normal);
        // Keeps only the part of the present velocity along the normal: for normal (0, 1, 0) and
        // velocity (3, -2, 0), c is (0, -2, 0). With d = (0.1, 0, 0), t = 0.05 and inverse mass
        // 0.5, the momentum becomes (4, -4, 0).
        c = n * Math::Dot(n, dynamics->Velocity());
    }
    const Math::Vec3 momentum = (d * (1.0f / t) + c) * (1.0f / dynamics->inverseMass);
    // An inverse mass of zero gives an infinite or NaN product, and the old momentum then stays.
    if (Finite(momentum))
        dynamics->momentum = momentum;
}

Math::Vec3 LayerRootVelocity(const TrackGroup& layer, const GameObject& object) {
    const TrackState* first = layer.states[0];
    const ChannelSet* set = first ? first->set : nullptr;
    if (!set)
        return {};
    for (const Channel& channel : set->channels) {
        // Root channels carry bone index 0xFFFF and are expected ahead of the bone channels, so
        // the first other index ends the search.
        if (channel.boneIndex != 0xFFFF)
            break;
        const std::uint32_t count = KeyCount(channel);
        // Steps back over trailing keys whose kind bits are zero, to find the last key that
        // carries something.
        std::uint32_t last = count;
        while (last > 0 && !(channel.keys[last - 1].flags & KeyFlags::KindMask))
            --last;
        if (last == 0)
            continue;
        const KeyRecord& key = channel.keys[last - 1];
        const std::uint16_t form = RecordFlagsInForce(&channel, key);
        if ((key.flags & KeyFlags::KindMask) != KeyKind::Transform || form == RecordFlags::None ||
            !(form & RecordFlags::VectorCount))
            continue;
        // This is the channel that moves the object; only a last key with one before it gives a velocity.
        if (last != count || count < 2)
            return {};
        const KeyRecord& previous = channel.keys[count - 2];
        const auto to = KeyFirstVector(key, form);
        const auto from = KeyFirstVector(previous, RecordFlagsInForce(&channel, previous));
        // A key before the last that lasts no frame gives no velocity (dividing by it would send the
        // object off to infinity).
        if (!to || !from || previous.duration == 0)
            return {};
        const World::TransformValue& pose = object.animation.playback.crossFadePose;
        Math::Vec3 turned;
        Math::Transform::RotateScaleVector(turned, pose.matrix, pose.flags, *to - *from);
        // Distance times rate over frames: a move of 2 units in a key of 15 frames at rate 30
        // gives 4 units per second.
        const Math::Vec3 v = turned * (layer.rate / static_cast<float>(previous.duration));
        return Finite(v) ? v : Math::Vec3{};
    }
    return {};
}

void ApplyRootMotion(GameObject* target, TrackGroup& layer, float t, const Math::Vec3& start) {
    if (!target)
        return;
    GameObject& object = *target;
    ObjectAnimationState& play = object.animation.playback;
    // The velocity is derived once and then reused from the object. A zero result counts as valid
    // too, and leaves the object at start.
    if (layer.rootMotionFlags & RootMotionFlags::ComputeVelocity) {
        play.rootVelocity = LayerRootVelocity(layer, object);
        layer.rootMotionFlags = static_cast<std::uint8_t>(
            (layer.rootMotionFlags & ~RootMotionFlags::ComputeVelocity) | RootMotionFlags::VelocityValid);
    }
    if (!(layer.rootMotionFlags & RootMotionFlags::VelocityValid))
        return;
    Math::Vec3 displacement = play.rootVelocity * t;
    if (object.flagWord & Flags::Attached)
        displacement = DeltaToParentSpace(&object, displacement);
    if (!Finite(displacement))
        return;
    // The position is set from start, not added to the present one, so whatever moved the pose
    // since start is replaced.
    SetPoseTranslation(object, start + displacement);
    ShiftAnimationAnchors(&object, displacement, AnchorParts::CrossFade);
}

void ShiftAnimationAnchors(GameObject* target, const Math::Vec3& delta, unsigned which) {
    if (!target || !(target->flagWord & Flags::Animated))
        return;
    GameObject& object = *target;
    if ((which & AnchorParts::Reference) && (object.flagWord & Flags::FollowsOffset))
        AddTranslation(object.attachmentOffset, delta);
    // Cross-fade anchors matter only while a fade is live; the pose and both positions move
    // together so that their relative placement is kept.
    if ((which & AnchorParts::CrossFade) && HasLiveCrossFade(object)) {
        ObjectAnimationState& play = object.animation.playback;
        AddTranslation(play.crossFadePose, delta);
        play.crossFadePositionA = play.crossFadePositionA + delta;
        play.crossFadePositionB = play.crossFadePositionB + delta;
    }
}

Math::Vec3 DeltaToParentSpace(const GameObject* object, const Math::Vec3& delta) {
    const GameObject* parent = object ? object->attachParent : nullptr;
    if (!parent)
        return delta;
    const World::TransformValue inverse = World::Inverse(parent->worldTransform);
    // A delta has no origin, so the parent's translation plays no part, and a parent that neither
    // turns nor scales leaves it unchanged. Under a parent scaled by 2, a world delta of 4 becomes
    // 2.
    if (!inverse.flags.hasRotation && !inverse.flags.hasScale)
        return delta;
    Math::Vec3 out;
    Math::Transform::RotateScaleVector(out, inverse.matrix, inverse.flags, delta);
    return out;
}

} // namespace Engine::Animation
