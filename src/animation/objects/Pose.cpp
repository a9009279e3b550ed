/*
 * Steps an object's animation track states and turns the results into poses, blending them when
 * several states of a group of eight are live. Sampling runs up to two passes: root channels
 * first, giving the object's own transform, then bones, stepped with the root held still. Both
 * passes work through one shared stepping context, step time and bone sink, so scope objects save
 * and restore what they change. Poses carry transforms between objects, blends and callers, and
 * scratch poses come from a pool used as a stack. The remaining functions blend two transforms or
 * evaluate a root without moving time on.
 */
#include "animation/objects/Pose.h"

#include "animation/channels/BoneSink.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/SteppingContext.h"
#include "animation/channels/TransformKeys.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/TransformBlend.h"
#include "animation/tracks/TrackState.h"
#include "core/PrefetchLines.h"
#include "core/math/Quaternion.h"
#include "world/objects/GameObject.h"
#include "world/objects/StepFields.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace Engine::Animation {

// An attached object is posed in its local transform, others in their world transform. Reads and
// writes of poses here go through this choice, so a captured pose must be written back under the
// same attachment state to mean the same thing.
World::TransformValue& PoseTransformOf(vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Attached) ? object.localTransform
                                                               : object.worldTransform;
}

const World::TransformValue& PoseTransformOf(const vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Attached) ? object.localTransform
                                                               : object.worldTransform;
}

namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Scratch poses, handed out like a stack; their vectors keep their capacity between uses.
struct PosePool {
    // Poses are held by pointer so that growing the vector while an outer ScratchPose is in use
    // does not move the Pose it refers to.
    std::vector<std::unique_ptr<Pose>> poses;
    // Number of poses handed out, and so also the index of the next one to hand out.
    std::size_t used = 0;
};

PosePool& ThePosePool() {
    static PosePool pool;
    return pool;
}

// The members of the stepping context that sampling changes beyond those SavedStepping keeps.
class SavedSampling {
public:
    // The whole context is copied, but the destructor body puts back seven members and leaves the
    // rest to stepping_. As the first member, stepping_ is built before the copy is taken and
    // destroyed after the body has run.
    SavedSampling() : context_(Context()), kept_(Context()) {}
    ~SavedSampling() {
        context_.channelLimit = kept_.channelLimit;
        context_.limitSet = kept_.limitSet;
        // After a sampling that covered the bones the guard ends up off, whatever it was before; a
        // root-only sampling gives the earlier value back.
        context_.guard = clearGuard_ ? false : kept_.guard;
        context_.positionSink = kept_.positionSink;
        context_.rotationSink = kept_.rotationSink;
        context_.captureEnabled = kept_.captureEnabled;
        context_.poseAfterAnchor = kept_.poseAfterAnchor;
    }
    SavedSampling(const SavedSampling&) = delete;
    SavedSampling& operator=(const SavedSampling&) = delete;
    void ClearGuardOnExit() { clearGuard_ = true; }

private:
    SavedStepping stepping_;
    SteppingContext& context_;
    SteppingContext kept_;
    bool clearGuard_ = false;
};

// While root channels are sampled only they are stepped: the first channel, and the second when it too
// drives the object itself.
void LimitToRootChannels(const TrackState* state) {
    SteppingContext& context = Context();
    const ChannelSet* set = state->set;
    // A bone index of 0xFFFF marks a channel that drives the object itself. With channel 1 marked
    // so the limit is 2; with a real bone there, a single channel or no set it is 1.
    context.channelLimit = set && set->channels.size() > 1 && set->channels[1].boneIndex == 0xFFFF ? 2 : 1;
    context.limitSet = set;
}

// Seconds played on channel i: the lengths of the keys already passed plus the time inside the
// current key. With keys of 0.5 s and 0.25 s passed and 0.1 s into the third, the result is 0.85.
// Missing states, sets or channels give 0.
float ChannelElapsed(const TrackState* state, std::size_t i) {
    if (!state || !state->set || i >= state->set->channels.size() || i >= state->channelStates.size())
        return 0.0f;
    const Channel& channel = state->set->channels[i];
    const ChannelState& cs = state->channelStates[i];
    float seconds = 0.0f;
    const std::uint32_t keys = KeyCount(channel);
    for (std::uint32_t k = 0; k < cs.keyIndex && k < keys; ++k)
        seconds += KeySeconds(channel.keys[k]);
    return seconds + static_cast<float>(cs.time);
}

// The step time of a state in the bone pass: the step time, or the leftover handed over to the layer
// (kept as float bits in the selector word of the state's second channel state); a layer whose source
// ended does not advance, and otherwise the state only catches its bones up with its root.
float BonePassTime(const TrackState* state, const TrackGroup* layer, float c) {
    // Without a layer the step time is returned as it is. With one, this value merely decides
    // whether to move at all: if it is not zero it is replaced below by the root's lead over the
    // bones.
    float m = c;
    if (layer && (layer->rootMotionFlags & RootMotionFlags::LeftoverHandedOver) &&
        state->channelStates.size() >= 2)
        m = std::bit_cast<float>(state->channelStates[1].selector);
    if (layer) {
        if (layer->flags & GroupFlags::SourceEnded) {
            m = 0.0f;
        } else if (m != 0.0f) {
            // Channel 0 stands for the root and channel 2 for the bones. With the root at 0.50 s
            // and the bones at 0.45 s the pass moves 0.05 s; a lead under a millisecond, or bones
            // already ahead, gives 0, so bones are not stepped backwards.
            m = ChannelElapsed(state, 0) - ChannelElapsed(state, 2);
            if (m < 0.001f)
                m = 0.0f;
        }
    }
    return m;
}

// An explicit target wins; otherwise an object that follows an offset uses its attachment offset,
// and other objects get null.
World::TransformValue* AnchorTarget(GameObject* object, World::TransformValue* target) {
    if (target)
        return target;
    return (object->flagWord & Flags::FollowsOffset) ? &object->attachmentOffset : nullptr;
}

// The first state follows state i: to its end when i ended with time to spare, else to the same fraction
// of its length.
void FirstFollows(TrackState* first, const TrackState* state, float leftover, bool synchronised) {
    // A synchronised first state with leftover time keeps its position, since its clock is what
    // the second weights are measured against.
    if (leftover != 0.0f) {
        if (!synchronised)
            TrackState::SetToEnd(first);
    } else {
        // Matches by fraction, not by seconds: a state 0.25 s into a 1 s channel puts a 2 s first
        // state at 0.5 s. A zero length leaves the first state's time alone and avoids the
        // division.
        const float length = TrackState::FirstChannelLength(state);
        if (length != 0.0f)
            TrackState::SetTime(first, TrackState::FirstChannelLength(first) *
                                           (TrackState::Elapsed(state) / length));
    }
    first->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
}

// Running blend of root results: rotations as normalised linear blends on the short arc, positions
// linearly.
struct RootBlend {
    Math::Quaternion q;
    Math::Vec3 p;
    float total = 0.0f;
    bool any = false;

    // Adds one result to a running weighted mean by moving towards it by weight / total. Positions
    // 0, 4 and 8 with weights 1, 1 and 2 give 0, then 2 (f = 0.5), then 5 (f = 0.5), the same as
    // (0 + 4 + 16) / 4. The total must therefore include the new weight before f is taken.
    void Add(const Math::Quaternion& r, const float (&s)[3], float weight) {
        total += weight;
        if (!any) {
            q = r;
            p = {s[0], s[1], s[2]};
            any = true;
            return;
        }
        const float f = total != 0.0f ? weight / total : 0.0f;
        Math::Quaternion near = r;
        // A quaternion and its negative are the same rotation. Flipping the new one when the dot
        // product is negative keeps the linear blend from passing near zero length or turning the
        // long way round.
        if (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0.0f)
            near = {-r.x, -r.y, -r.z, -r.w};
        q = Normalised({q.x + (near.x - q.x) * f, q.y + (near.y - q.y) * f, q.z + (near.z - q.z) * f,
                        q.w + (near.w - q.w) * f});
        p = {p.x + (s[0] - p.x) * f, p.y + (s[1] - p.y) * f, p.z + (s[2] - p.z) * f};
    }
};

// One state's root result: the object's transform after the step, used as the base for its bones
// when weighting is synchronised, and the raw position and rotation the sinks received, used for
// the blend.
struct RootSlot {
    World::TransformValue pose;
    float position[3] = {};
    Math::Quaternion rotation;
    bool sampled = false;
};

// The bones' transforms into the pose (a missing bone gives the default value); the pose's own
// transform stays.
void CaptureBones(Pose& pose, const GameObject& object) {
    namespace Objects = World::Objects;
    const std::uint32_t count = object.ActiveBoneCount();
    // Resizing to the active count drops entries from an earlier, larger use, so a reused scratch
    // pose ends with exactly this object's bones.
    pose.bones.resize(count);
    // The bones are often cold when a step first reads them: each is asked for a few bones ahead.
    for (std::uint32_t i = 0; i < count && i < Objects::StepFieldsAheadOfTests; ++i)
        Objects::PrefetchPoseFields(BoneObject(object, i));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + Objects::StepFieldsAheadOfTests < count)
            Objects::PrefetchPoseFields(BoneObject(object, i + Objects::StepFieldsAheadOfTests));
        const GameObject* bone = BoneObject(object, i);
        pose.bones[i] = bone ? PoseTransformOf(*bone) : World::TransformValue{};
    }
}

// Hints the lines of a track state's first `count` channel states (they are often cold when a group's
// pass reaches it).
void PrefetchChannelStates(const TrackState& state, std::size_t count) {
    count = std::min(count, state.channelStates.size());
    if (count == 0)
        return;
    Core::PrefetchLines(state.channelStates.data(), state.channelStates.data() + count);
}

// The bone sink's flush: its entries go into the owner's bones.
void WriteSinkBones(BoneSink& sink) {
    // Slots without a bone object are skipped; their values in the sink are dropped.
    for (std::uint32_t i = 0; i < sink.count; ++i)
        if (GameObject* bone = BoneObject(*sink.owner, i))
            PoseTransformOf(*bone) = sink.bones[i];
}

// For its scope, the bone keys of the object write into `bones` (its active bones' transforms, captured
// here) instead of into the bone objects. A sink left open by an exception is flushed, so the bones hold
// what writing through them would have left; the record is put back.
class BoneSinkScope {
public:
    // The order matters. Flushing first sends the pending entries of a sink already open to its
    // bones, so the capture reads current values, and the record kept for the destructor is the
    // one after that flush. The new sink points straight into the vector's storage, so that vector
    // must not be resized while the sink is open.
    BoneSinkScope(GameObject& object, Pose& bones) : bones_(bones) {
        FlushBoneSink();
        kept_ = TheBoneSink();
        CaptureBones(bones, object);
        TheBoneSink() = {&object, bones.bones.data(), static_cast<std::uint32_t>(bones.bones.size()),
                         WriteSinkBones};
    }
    ~BoneSinkScope() {
        FlushBoneSink();
        TheBoneSink() = kept_;
    }
    BoneSinkScope(const BoneSinkScope&) = delete;
    BoneSinkScope& operator=(const BoneSinkScope&) = delete;
    // Whether the keys still write into the sink (nothing flushed it).
    bool Open() const {
        // Comparing the storage pointer as well as the owner tells this scope's sink from one
        // opened by a nested scope.
        const BoneSink& sink = TheBoneSink();
        return sink.owner && sink.bones == bones_.bones.data();
    }
    // Closes the sink without writing the bones: the caller writes the blended pose over them.
    void Close() {
        // Clearing the owner marks the sink as closed, and a sink that is no longer this scope's
        // is left alone.
        if (Open())
            TheBoneSink().owner = nullptr;
    }

private:
    Pose& bones_;
    BoneSink kept_;
};

void WriteBones(GameObject* object, const Pose& pose) {
    // The pose may have been captured with a different active bone count, so the smaller count
    // bounds the loop; bones beyond it keep their transforms.
    const std::size_t count = std::min<std::size_t>(object->ActiveBoneCount(), pose.bones.size());
    for (std::size_t i = 0; i < count; ++i)
        if (GameObject* bone = BoneObject(*object, static_cast<std::uint32_t>(i)))
            PoseTransformOf(*bone) = pose.bones[i];
}

} // namespace

// Picks the first filled field in the order object, layer, second layer, state. For an object
// without slots and for a lone state the result points at a single pointer, so entries 1 to 7 may
// be read only when the first state carries the group flag.
TrackState* const* TrackSource::States() const {
    if (object) {
        if (HasAnimationSlots(*object))
            return object->animation.playback.mainLayer.states.data();
        return &object->animation.trackState;
    }
    if (layer)
        return layer->states.data();
    if (secondLayer)
        return secondLayer->states.data();
    if (state)
        return &state;
    return nullptr;
}

TrackState* TrackSource::First() const {
    TrackState* const* states = States();
    return states ? states[0] : nullptr;
}

bool TrackSource::HasLiveGroupMembers(const TrackSource& source) {
    TrackState* first = source.First();
    // This test must come before the loop: without the group flag the array may be just one
    // pointer long.
    if (!first || !(first->flags & TrackFlags::GroupOfEight))
        return false;
    TrackState* const* states = source.States();
    for (std::size_t i = 1; i < 8; ++i)
        if (TrackState::IsLive(states[i]))
            return true;
    return false;
}

// The pose comes back with whatever its last user left in it, so it has to be filled before it is
// read. The pool grows when the nesting is deeper than before.
ScratchPose::ScratchPose() {
    PosePool& pool = ThePosePool();
    if (pool.used == pool.poses.size())
        pool.poses.push_back(std::make_unique<Pose>());
    pose_ = pool.poses[pool.used++].get();
}

ScratchPose::~ScratchPose() {
    // Only the count drops; the pose and its vector's capacity stay for the next user. Scratch
    // poses must therefore end in the reverse order of their creation, as local variables do.
    --ThePosePool().used;
}

Pose& CapturePose(Pose& pose, const GameObject* object) {
    // With a null object the result is a valid empty pose: identity and no bones.
    pose.transform = World::TransformValue::Identity();
    if (!object) {
        pose.bones.clear();
        return pose;
    }
    pose.transform = PoseTransformOf(*object);
    CaptureBones(pose, *object);
    return pose;
}

void WritePose(GameObject* object, const Pose& pose) {
    if (!object)
        return;
    PoseTransformOf(*object) = pose.transform;
    WriteBones(object, pose);
}

void SlerpRotationRows(World::TransformValue& a, const World::TransformValue& b, float w) {
    // The slerp writes into a copy so that its first input is not overwritten while it is read.
    // The three rotation rows are then copied back, and row 3, the position, keeps the value of a.
    Math::Transform::Value rotated = a.matrix;
    Math::SlerpRotation(rotated, a.matrix, b.matrix, w);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            a.matrix.m[row][column] = rotated.m[row][column];
}

void BlendTransformScalar(World::TransformValue& a, const World::TransformValue& b, float w) {
    bool sameRotation = true;
    // The comparison is exact and covers the 3x3 part; any difference, however small, takes the
    // slerp path.
    for (int row = 0; row < 3 && sameRotation; ++row)
        sameRotation = a.matrix.m[row][0] == b.matrix.m[row][0] && a.matrix.m[row][1] == b.matrix.m[row][1] &&
                       a.matrix.m[row][2] == b.matrix.m[row][2];
    if (sameRotation) {
        // Between equal rotations there is nothing to interpolate; only the scale slots go.
        for (int row = 0; row < 3; ++row)
            a.matrix.m[row][3] = 0.0f;
    } else {
        SlerpRotationRows(a, b, w);
    }
    a.flags.hasRotation = 1;
    a.flags.hasScale = 0;
    float* at = a.matrix.m[3];
    const float* to = b.matrix.m[3];
    // Equal positions are left bit for bit as they are. Otherwise each coordinate moves by w of
    // the difference, worked out in double: from 2 towards 6 with w = 0.25 gives 3.
    if (at[0] != to[0] || at[1] != to[1] || at[2] != to[2]) {
        for (int i = 0; i < 3; ++i)
            at[i] = static_cast<float>(static_cast<double>(at[i]) +
                                       (static_cast<double>(to[i]) - static_cast<double>(at[i])) * w);
    }
}

void BlendTransform(World::TransformValue& a, const World::TransformValue& b, float w) {
#if defined(__SSE2__)
    // Builds with SSE2 take the packed version, so a change to the scalar function alone does not
    // reach callers of this one there.
    BlendTransformPacked(a, b, w);
#else
    BlendTransformScalar(a, b, w);
#endif
}

// Writes the root's value at the state's present position into the object's own transform by
// stepping with a time of zero. The anchor is an identity on the stack, so the result carries no
// attachment offset.
void EvaluateRootAtCurrentTime(GameObject* object, TrackState* state) {
    if (!object || !state || !state->set)
        return;
    SavedSampling saved;
    SteppingContext& context = Context();
    World::TransformValue identity;
    context.channelSet = state->set;
    context.transformTarget = &identity;
    context.animatedObject = object;
    context.poseAfterAnchor = false;
    World::TransformValue& own = PoseTransformOf(*object);
    // Column 3 of the rotation rows holds scale, which would otherwise survive from the object's
    // earlier transform.
    for (int row = 0; row < 3; ++row)
        own.matrix.m[row][3] = 0.0f;
    own.flags.hasScale = 0;
    LimitToRootChannels(state);
    float zero = 0.0f;
    // The context is pointed at a local zero instead of changing the real step time; the pointer
    // must not outlive this call.
    context.stepTime = &zero;
    context.captureEnabled = false;
    StepTrackState(state, nullptr);
}

// Steps a state's bones while its root stays put. The Active bits of the first two channel states
// are taken off for the step and put back afterwards. With settle set, leftover time is played on
// until none remains.
void StepStateHoldingRoot(GameObject* object, TrackState* state, bool settle, TrackGroup* layer,
                          World::TransformValue* target) {
    if (!state)
        return;
    std::vector<ChannelState>& cs = state->channelStates;
    std::uint16_t heldBits[4] = {};
    for (std::size_t i = 0; i < 4 && i < cs.size(); ++i)
        heldBits[i] = cs[i].flags & ChannelStateFlags::Active;
    for (std::size_t i = 0; i < 2 && i < cs.size(); ++i)
        cs[i].flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Active);
    // Applies when, of the two bits under 0x0C, exactly SourceEnded is set. If channel 2 is more
    // than a millisecond ahead of channel 0, the fourth channel state is held as well.
    if (settle && layer && (layer->flags & 0x0C) == GroupFlags::SourceEnded && cs.size() > 3 &&
        ChannelElapsed(state, 2) - ChannelElapsed(state, 0) > 0.001f)
        cs[3].flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Active);

    SteppingContext& context = Context();
    float& stepTime = StepTime();
    const float e = stepTime;
    const bool capture = context.captureEnabled;
    const bool pendingPass = !settle && object && object->animation.playback.pendingRequest;
    // A pending request supplies a time that is already in the state's own units, so the first
    // pass skips the rate. Ordinary steps and leftovers are scaled: 0.02 s at rate 30 becomes
    // 0.01.
    float t = pendingPass ? object->animation.playback.pendingElapsed : e;
    bool scaled = !pendingPass;
    // A settling state plays on while it hands back time; a state without length would hand back the
    // same time for ever, so the passes are bounded.
    for (int pass = 0; pass < 16; ++pass) {
        stepTime = t;
        context.captureEnabled = false;
        float leftover = 0.0f;
        if (object && state->set) {
            if (scaled)
                stepTime *= state->rate / 60.0f;
            SavedStepping saved;
            context.animatedObject = object;
            context.currentObject = object;
            context.trackState = state;
            context.transformTarget = target ? target : AnchorTarget(object, nullptr);
            StepTrackState(state, &leftover);
        }
        // The caller's step time is restored inside the loop, before the exit test, so it is right
        // whichever way the loop ends.
        stepTime = e;
        if (!settle || leftover == 0.0f)
            break;
        t = leftover;
        scaled = true;
    }
    // The bits are ORed back, so a channel the step itself made active stays active.
    for (std::size_t i = 0; i < 4 && i < cs.size(); ++i)
        cs[i].flags |= heldBits[i];
    context.captureEnabled = capture;
}

namespace {

// Samples a source whose first state plays alone. in and out null: the object holds the base pose and
// keeps the result (nothing is copied); else the base is written into the object first and the result
// captured from it.
bool SampleSingleState(GameObject* object, const TrackSource& source, const Pose* in, Pose* out, bool* end,
                       float* leftover, World::TransformValue* target, bool rootAndBones, bool rootOnly);

} // namespace

bool SampleTrackSourceInPlace(GameObject* object, const TrackSource& source, bool* end, float* leftover,
                              World::TransformValue* target, bool rootAndBones, bool rootOnly) {
    // With no second live member there is nothing to blend, and the object itself can serve as
    // input and output without copying bones.
    if (!object || !object->animation.playback.skeletonOwner || !TrackState::IsLive(source.First()) ||
        !TrackSource::HasLiveGroupMembers(source))
        return SampleSingleState(object, source, nullptr, nullptr, end, leftover, target, rootAndBones,
                                 rootOnly);
    ScratchPose pose;
    CapturePose(*pose, object);
    // The same pose is passed as base and result, which SampleTrackSource allows: the base
    // transform is read for the last time before the blended root replaces it.
    return SampleTrackSource(object, source, *pose, *pose, end, leftover, target, rootAndBones, rootOnly);
}

// The two mode flags select the passes. With neither set, root and bones are both sampled;
// rootOnly runs just the root pass; rootAndBones without rootOnly runs just the bone pass, as the
// catch-up to a root moved earlier. The return value says whether some state contributed.
bool SampleTrackSource(GameObject* object, const TrackSource& source, const Pose& in, Pose& out, bool* end,
                       float* leftover, World::TransformValue* target, bool rootAndBones, bool rootOnly) {
    if (!object || !object->animation.playback.skeletonOwner || !TrackState::IsLive(source.First()) ||
        !TrackSource::HasLiveGroupMembers(source))
        return SampleSingleState(object, source, &in, &out, end, leftover, target, rootAndBones, rootOnly);
    // A group of states with live members: their results are blended.
    if (end)
        *end = false;
    if (leftover)
        *leftover = 0.0f;
    TrackState* const* states = source.States();
    TrackState* first = source.First();
    const std::size_t count = (first->flags & TrackFlags::GroupOfEight) ? 8 : 1;
    TrackGroup* layer = source.secondLayer;

    SavedSampling saved;
    if (!rootOnly)
        saved.ClearGuardOnExit();
    SteppingContext& context = Context();
    float& stepTime = StepTime();
    const float c = stepTime;
    // Flag40 marks a group whose last sampling left time over. The next forward step restarts the
    // second weights from zero, and a step in either direction clears the flag; a zero step leaves
    // both for later.
    if (first->flags & TrackFlags::Flag40) {
        if (c > 0.0f)
            for (std::size_t i = 0; i < count; ++i)
                if (states[i])
                    states[i]->secondWeight = 0.0f;
        if (c != 0.0f)
            first->flags &= static_cast<std::uint16_t>(~TrackFlags::Flag40);
    }
    if (&out != &in) {
        out.transform = in.transform;
        out.bones.assign(in.bones.begin(), in.bones.end());
    }
    context.animatedObject = object;
    context.transformTarget = AnchorTarget(object, target);

    if (first->weight < 0.0f)
        first->weight = 0.0f;
    const bool synchronised = !rootAndBones && first->synchronisedWeighting;
    float syncTotal = 0.0f;
    if (synchronised)
        for (std::size_t i = 0; i < 8; ++i)
            if (TrackState::IsLive(states[i]))
                syncTotal += states[i]->secondWeight;
    // Under synchronised weighting a state whose weight has dropped to zero still takes part until
    // its second weight is used up.
    const auto contributes = [&](const TrackState* s) {
        return s->weight > 0.0f || (synchronised && s->secondWeight > 0.0f);
    };
    const auto weightOf = [&](const TrackState* s) { return synchronised ? s->secondWeight : s->weight; };

    std::array<RootSlot, 8> slots;
    RootBlend root;
    bool reported = false;
    float reportedLeftover = 0.0f;
    // Ends up as the leftover of the first state sampled, or of the first one that ended. If no
    // state contributes it stays the step time, so a non-zero step still sets Flag40 below.
    float tracked = (!rootAndBones || rootOnly) ? c : 0.0f;
    if (!rootAndBones || rootOnly) {
        for (std::size_t i = 0; i < 8; ++i)
            if (TrackState::IsLive(states[i]))
                states[i]->flags |= TrackFlags::Resync;
        bool sampledAny = false;
        bool haveOffset = false;
        float offset = 0.0f;
        // Every state starts from the base pose's rotation: its quaternion is worked out once.
        Math::Quaternion baseRotation;
        bool haveBaseRotation = false;
        for (std::size_t i = 0; i < 8; ++i) {
            // The next state's root channel states are asked for while this one steps.
            if (i + 1 < 8 && TrackState::IsLive(states[i + 1]))
                PrefetchChannelStates(*states[i + 1], 2);
            TrackState* s = states[i];
            if (!TrackState::IsLive(s) || !contributes(s))
                continue;
            World::TransformValue& own = PoseTransformOf(*object);
            // Stepping writes into the object, so the base is put back before each state;
            // otherwise a state would start from the previous one's result.
            own = in.transform;
            RootSlot& slot = slots[i];
            if (!haveBaseRotation) {
                Math::QuaternionFromRotation(baseRotation, in.transform.matrix);
                haveBaseRotation = true;
            }
            // The sinks start from the base pose, so a state that does not drive position or
            // rotation contributes the base value to the blend.
            slot.rotation = baseRotation;
            slot.position[0] = in.transform.matrix.m[3][0];
            slot.position[1] = in.transform.matrix.m[3][1];
            slot.position[2] = in.transform.matrix.m[3][2];
            context.guard = (s->flags & TrackFlags::NotDominant) != 0;
            context.positionSink = slot.position;
            context.rotationSink = &slot.rotation;
            LimitToRootChannels(s);
            stepTime = c * s->rate / 60.0f;
            float k = 0.0f;
            const bool ended = StepTrackState(s, &k);
            stepTime = c;
            slot.pose = PoseTransformOf(*object);
            slot.sampled = true;
            // Leftover time counts in the first state's own time.
            if (i > 0 && s->rate != 0.0f)
                k *= first->rate / s->rate;
            const bool firstSampled = !sampledAny;
            sampledAny = true;
            // When state 0 does not contribute, the first one that does leads it, so its clock
            // stays usable. A later state leads it again if it reaches its end.
            if (i > 0 && (ended || firstSampled))
                FirstFollows(first, s, k, synchronised);
            if (firstSampled)
                tracked = k;
            if (ended && !reported) {
                reported = true;
                reportedLeftover = k;
                tracked = k;
            }
            float weight = s->weight;
            if (synchronised) {
                if (!haveOffset) {
                    // The second weights are meant to add up to the first state's position in
                    // frames at 60 per second. At 0.5 s that is 30; if they summed to 29 before
                    // the step the offset is 1, and weights of 0.75 and 0.25 gain those amounts.
                    // It is taken once, so later states share the same offset.
                    offset = TrackState::Elapsed(first) * 60.0f - syncTotal;
                    haveOffset = true;
                }
                s->secondWeight = std::max(0.0f, s->secondWeight + offset * s->weight);
                weight = s->secondWeight;
            }
            root.Add(slot.rotation, slot.position, weight);
        }
        // The sinks point into the local slots and the limit would confine the bone pass to root
        // channels, so they are cleared before the bones are stepped.
        context.positionSink = nullptr;
        context.rotationSink = nullptr;
        context.channelLimit = 0;
        context.limitSet = nullptr;
    }
    if (tracked != 0.0f)
        first->flags |= TrackFlags::Flag40;
    if (root.any) {
        World::TransformValue built;
        WriteRotationRows(built.matrix, root.q);
        built.matrix.m[3][0] = root.p.x;
        built.matrix.m[3][1] = root.p.y;
        built.matrix.m[3][2] = root.p.z;
        built.flags = {1, 1, 0};
        World::TransformValue* anchor =
            (object->flagWord & Flags::FollowsOffset) ? &object->attachmentOffset : nullptr;
        // An explicit target leaves the built transform as it is; the object's attachment offset
        // is applied only without one.
        World::SetMatrixAndFlags(out.transform, !target && anchor ? World::Compose(built, *anchor) : built);
    }

    bool bonesBlended = false;
    if (!rootOnly) {
        // The states' bone results stay in one compact array; the blend reads them there.
        ScratchPose sampled;
        BoneSinkScope sink(*object, *sampled);
        const std::vector<World::TransformValue>& results = sampled->bones;
        float total = 0.0f;
        bool firstInPass = true;
        for (std::size_t i = 0; i < 8; ++i) {
            TrackState* s = states[i];
            if (!TrackState::IsLive(s) || !contributes(s))
                continue;
            s->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
            // Synchronised states step their bones on the root they produced themselves; the
            // others share the blended root.
            PoseTransformOf(*object) = synchronised && slots[i].sampled ? slots[i].pose : out.transform;
            stepTime = BonePassTime(s, layer, c);
            context.guard = (s->flags & TrackFlags::NotDominant) != 0;
            // The next state's channel states are asked for while this one steps.
            if (i + 1 < 8 && TrackState::IsLive(states[i + 1]))
                PrefetchChannelStates(*states[i + 1], states[i + 1]->channelStates.size());
            StepStateHoldingRoot(object, s, rootAndBones, layer, target);
            stepTime = c;
            // After a bone pass that state 0 took no part in, it is moved to the same fraction as
            // the first contributing state. The leftover is given as zero to select that branch.
            if (!synchronised && i > 0 && firstInPass)
                FirstFollows(first, s, 0.0f, false);
            firstInPass = false;
            const float weight = weightOf(s);
            total += weight;
            // Tested after each step, because something during the step may have flushed the sink,
            // and then the results are in the bone objects and no longer in the compact array.
            const bool sunk = sink.Open();
            if (!bonesBlended) {
                // The first contributor is copied whole whatever its weight. Later ones are mixed
                // in by weight / total, the same running mean as for the root.
                if (sunk)
                    out.bones.assign(results.begin(), results.end());
                else
                    CaptureBones(out, *object);
                bonesBlended = true;
                continue;
            }
            const float f = total != 0.0f ? weight / total : 0.0f;
            const std::size_t n = std::min<std::size_t>(out.bones.size(), object->ActiveBoneCount());
            if (sunk) {
                const std::size_t m = std::min(n, results.size());
                BlendTransformRun(out.bones.data(), results.data(), m, f);
                continue;
            }
            // After a flush each bone's result is blended straight from the bone into the pose.
            const World::TransformValue none{};
            for (std::size_t j = 0; j < n; ++j) {
                const GameObject* bone = BoneObject(*object, static_cast<std::uint32_t>(j));
                BlendTransform(out.bones[j], bone ? PoseTransformOf(*bone) : none, f);
            }
        }
        sink.Close();
        // The blended bones reach the bone objects with the pose below.
        if (layer)
            layer->rootMotionFlags &= static_cast<std::uint8_t>(~RootMotionFlags::LeftoverHandedOver);
        // Once a member has ended or time is left over, all live members are put at their ends
        // together, and Flag40 makes the next forward step begin their second weights anew.
        if (reported || (first->flags & TrackFlags::Flag40)) {
            for (std::size_t i = 0; i < 8; ++i) {
                if (!TrackState::IsLive(states[i]))
                    continue;
                TrackState::SetToEnd(states[i]);
                states[i]->flags &= static_cast<std::uint16_t>(~TrackFlags::Resync);
            }
            first->flags |= TrackFlags::Flag40;
        }
    }
    const bool blended = root.any || bonesBlended;
    // Stepping has overwritten the object's transform along the way, so something has to be
    // written back even when no state contributed; in that case it is the base pose.
    WritePose(object, blended ? out : in);
    if (end)
        *end = reported;
    if (leftover)
        *leftover = reportedLeftover;
    return blended;
}

namespace {

// The early returns come before the base pose is copied, so on false both the object and out are
// untouched while end and leftover are already reset.
bool SampleSingleState(GameObject* object, const TrackSource& source, const Pose* in, Pose* out, bool* end,
                       float* leftover, World::TransformValue* target, bool rootAndBones, bool rootOnly) {
    if (end)
        *end = false;
    if (leftover)
        *leftover = 0.0f;
    if (!object || !object->animation.playback.skeletonOwner)
        return false;
    TrackState* const* states = source.States();
    TrackState* first = source.First();
    if (!TrackState::IsLive(first))
        return false;
    // Just the first state plays, but the other pointers of a group may still be set, and their
    // second weights are cleared along with it.
    const std::size_t count = (first->flags & TrackFlags::GroupOfEight) ? 8 : 1;
    TrackGroup* layer = source.secondLayer;
    ObjectAnimationState& play = object->animation.playback;

    SavedSampling saved;
    if (!rootOnly)
        saved.ClearGuardOnExit();
    SteppingContext& context = Context();
    float& stepTime = StepTime();
    const float c = stepTime;
    if (first->flags & TrackFlags::Flag40) {
        if (c > 0.0f)
            for (std::size_t i = 0; i < count; ++i)
                if (states[i])
                    states[i]->secondWeight = 0.0f;
        if (c != 0.0f)
            first->flags &= static_cast<std::uint16_t>(~TrackFlags::Flag40);
    }
    if (in && out != in) {
        out->transform = in->transform;
        out->bones.assign(in->bones.begin(), in->bones.end());
    }
    context.animatedObject = object;
    context.transformTarget = AnchorTarget(object, target);

    if (in)
        WritePose(object, *in);
    context.guard = false;
    float k = 0.0f;
    bool ended = false;
    if (rootOnly) {
        float t = c;
        // A leftover handed over to the layer replaces the step time here. Unlike in the bone pass
        // its amount is used, and it is scaled by the rate below.
        if (rootAndBones && layer && (layer->rootMotionFlags & RootMotionFlags::LeftoverHandedOver) &&
            first->channelStates.size() >= 2)
            t = std::bit_cast<float>(first->channelStates[1].selector);
        stepTime = t * first->rate / 60.0f;
        LimitToRootChannels(first);
        ended = StepTrackState(first, &k);
    } else if (!rootAndBones) {
        // The pending time is taken as it stands, while an ordinary step is scaled by rate / 60:
        // 0.02 s at rate 90 becomes 0.03.
        stepTime = play.pendingRequest ? play.pendingElapsed : c * first->rate / 60.0f;
        context.channelLimit = 0;
        ended = StepTrackState(first, &k);
    } else {
        // In this mode ended and k keep their initial values, so the caller is told of no end and
        // no leftover; the settling step uses up the leftover itself.
        stepTime = BonePassTime(first, layer, c);
        StepStateHoldingRoot(object, first, true, layer, target);
        if (layer)
            layer->rootMotionFlags &= static_cast<std::uint8_t>(~RootMotionFlags::LeftoverHandedOver);
    }
    stepTime = c;
    if (out)
        CapturePose(*out, object);
    if (end)
        *end = ended;
    if (leftover)
        *leftover = k;
    return true;
}

} // namespace

// Finds where the object's origin would have to be for the root at its current time to land on the
// object's present transform. The object's transform is borrowed for the evaluation and restored
// before returning. Without an object or a live first state, out is not written.
void SampleRootTransform(GameObject* object, const TrackSource& source, World::TransformValue& out) {
    TrackState* first = source.First();
    if (!object || !TrackState::IsLive(first))
        return;
    World::TransformValue& own = PoseTransformOf(*object);
    const World::TransformValue saved = own;
    own = World::TransformValue::Identity();
    if (TrackSource::HasLiveGroupMembers(source)) {
        TrackState* const* states = source.States();
        const bool bySecond = first->synchronisedWeighting != 0;
        World::TransformValue blended;
        float total = 0.0f;
        bool any = false;
        for (std::size_t i = 0; i < 8; ++i) {
            TrackState* s = states[i];
            if (!TrackState::IsLive(s))
                continue;
            const float weight = bySecond ? s->secondWeight : s->weight;
            // Skipping weights of zero or less keeps the total positive, so the division below is
            // defined. If no state is left, the identity set above stands as the evaluated root.
            if (weight <= 0.0f)
                continue;
            EvaluateRootAtCurrentTime(object, s);
            total += weight;
            if (!any) {
                blended = own;
                any = true;
            } else {
                BlendTransform(blended, own, weight / total);
                // The result is read from the object's transform after the loop, so the running
                // blend is put back there each time.
                own = blended;
            }
        }
    } else {
        EvaluateRootAtCurrentTime(object, first);
    }
    const World::TransformValue evaluated = own;
    own = saved;
    // For pure translations, a root evaluated at 2 on an object standing at 10 gives 8.
    out = World::Compose(World::Inverse(evaluated), saved);
}

} // namespace Engine::Animation
