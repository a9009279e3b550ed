#include "animation/channels/PlainBoneChannel.h"

#include "animation/channels/BoneSink.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/PointSpans.h"
#include "animation/channels/SteppingContext.h"
#include "animation/channels/TransformKeys.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/StepFields.h"

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// The transform of `bone` (a bone of current, the channel's current object) that its keys write outside the
// sink: the local transform when it takes its results there, else the world transform; null when the
// general path must write it (a skipped bone, a bone whose attachment parent its keys would change, or a
// transform target between the keys and the bone). attached tells which of the two it is.
[[gnu::always_inline]] inline World::TransformValue* PlainBoneTransform(GameObject& bone,
                                                                        const GameObject* current,
                                                                        const SteppingContext& context,
                                                                        bool& attached) {
    if (bone.animationSkip && !context.poseAfterAnchor)
        return nullptr;
    attached = context.attachmentWrites && (bone.flagWord & Flags::Attached) && bone.attachParent;
    if (attached &&
        (bone.parent != bone.attachParent || (context.transformTarget && bone.attachParent == current)))
        return nullptr;
    return attached ? &bone.localTransform : &bone.worldTransform;
}

// The bone transform the channel's keys write: the bone sink's entry, else what PlainBoneTransform gives;
// null when the general path must write it.
World::TransformValue* BoneTransformOf(const Channel& channel, const SteppingContext& context) {
    GameObject* base = context.currentObject ? context.currentObject : context.animatedObject;
    if (!base)
        return nullptr;
    GameObject* bone = BoneObject(*base, channel.boneIndex);
    if (!bone)
        return nullptr;
    bool attached = false;
    World::TransformValue* const out = PlainBoneTransform(*bone, context.currentObject, context, attached);
    if (!out)
        return nullptr;
    if (World::TransformValue* sunk = BoneSinkEntry(base, channel.boneIndex, *bone, attached))
        return sunk;
    return out;
}

// The part of StepPlainKeys after its common step: k, time and flags are the state's as it set them up.
[[gnu::noinline]] bool StepPlainKeysOnward(Channel& channel, ChannelState& state, float t,
                                           World::TransformValue* const out, GameObject* current,
                                           SteppingContext& context, float* leftover, int& result,
                                           std::uint32_t k, double time, std::uint16_t flags) {
    const std::uint32_t count = KeyCount(channel);
    KeyRecord* const keys = channel.keys.data();
    const std::uint32_t last = count - 1;
    const bool loops = (channel.flags & ChannelFlags::Loops) != 0;
    constexpr std::uint16_t NotDone = static_cast<std::uint16_t>(~ChannelStateFlags::Done);

    // A step that stays inside a key without a span: the loop's first round, taken without its set-up.
    if (k < count && PlacesOnly(keys[k])) {
        KeyRecord& key = keys[k];
        const float length = KeySeconds(key);
        const double h = time + t;
        if (h >= 0.0 && h <= length) {
            const std::uint32_t after = k + 1 < count ? k + 1 : loops ? 0 : k;
            if (!EvaluatePointKey(*out, channel, key, &keys[after], h, length) &&
                !EvaluateBoneKey(*out, channel, key, &keys[after], h, length))
                return false;
            state.keyIndex = static_cast<std::uint16_t>(k);
            state.time = h;
            state.flags = flags | ChannelStateFlags::Done;
            context.key = &key;
            context.consumedTime = t;
            if (leftover)
                *leftover = 0.0f;
            result = 0;
            return true;
        }
    }

    KeyRecord* key = nullptr;
    float consumedTime = context.consumedTime;
    float m = 0.0f;
    int reported = 0;
    bool setsLeftover = true;
    std::uint32_t idle = 0;
    for (;;) {
        if (k >= count)
            break;
        key = &keys[k];
        if (!PlacesOnly(*key))
            return false;
        const float length = KeySeconds(*key);
        const double old = time;
        const double h = old + t;
        double consumed;
        if (h >= 0.0 && h <= length) {
            time = h;
            m = 0.0f;
            consumed = t;
        } else if (h < 0.0) {
            // A time before the key's start (a state placed there, or a leftover that turned back) leaves
            // time to step backward, which the general path does.
            return false;
        } else {
            time = length;
            consumed = length - old;
            m = static_cast<float>(t - consumed);
        }
        consumedTime = static_cast<float>(consumed);
        if (consumed != 0.0)
            idle = 0;
        else if (++idle > count)
            break;

        if (m == 0.0f || k == last) {
            const std::uint32_t after = k + 1 < count ? k + 1 : loops ? 0 : k;
            if (!EvaluatePointKey(*out, channel, *key, &keys[after], time, length) &&
                !EvaluateBoneKey(*out, channel, *key, &keys[after], time, length))
                return false;
        }
        flags |= ChannelStateFlags::Done;
        if (m == 0.0f || t == 0.0f)
            break;

        if (k != last) {
            ++k;
            time = 0.0;
            flags &= NotDone;
        } else if (channel.flags & ChannelFlags::HoldsEnd) {
            flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Active);
            time = length;
            setsLeftover = false;
            break;
        } else if (!loops) {
            break;
        } else {
            k = 0;
            time = 0.0;
            flags &= NotDone;
            if (current && current == context.animatedObject && (current->flagWord & Flags::Animated)) {
                time = length;
                k = last;
                reported = 1;
                break;
            }
        }
        t = m;
    }

    state.keyIndex = static_cast<std::uint16_t>(k);
    state.time = time;
    state.flags = flags;
    if (key)
        context.key = key;
    context.consumedTime = consumedTime;
    if (leftover && setsLeftover)
        *leftover = m;
    result = reported;
    return true;
}

// Steps a plain bone channel's keys from its state by t (>= 0) into out, the transform they write, with
// current the channel's current object: the loop StepPlainBoneChannel describes. False, having changed
// nothing, at a key that is not plain. The state is worked on in copies and written back only when every key
// reached was plain: a key evaluated before an unplain one is evaluated again, to the same values, by the
// general path.
[[gnu::always_inline]] inline bool StepPlainKeys(Channel& channel, ChannelState& state, float t,
                                                 World::TransformValue* const out, GameObject* current,
                                                 SteppingContext& context, float* leftover, int& result) {
    const std::uint32_t count = KeyCount(channel);
    KeyRecord* const keys = channel.keys.data();
    const std::uint32_t last = count - 1;
    std::uint32_t k = state.keyIndex;
    double time = state.time;
    std::uint16_t flags = state.flags;
    if (t > 0.0f && k == last && (channel.flags & ChannelFlags::Loops) &&
        static_cast<float>(time) == SpanSeconds(channel, keys[last], last)) {
        flags &= static_cast<std::uint16_t>(~ChannelStateFlags::Done);
        k = 0;
        time = 0.0;
    }

    // The common step stays inside the point key it starts in: the loop's first round, which evaluates that
    // key from its span and ends it, taken without the loop's set-up and without reading the key's record (a
    // key whose span stands only places its target).
    if (k < count) {
        if (const PointSpan* const span = PointSpanOf(channel, keys[k], k, count)) {
            const double h = time + t;
            if (h >= 0.0 && h <= span->seconds) {
                WriteSpanPoint(*out, *span, h);
                state.keyIndex = static_cast<std::uint16_t>(k);
                state.time = h;
                state.flags = flags | ChannelStateFlags::Done;
                context.key = &keys[k];
                context.consumedTime = t;
                if (leftover)
                    *leftover = 0.0f;
                result = 0;
                return true;
            }
        }
    }
    return StepPlainKeysOnward(channel, state, t, out, current, context, leftover, result, k, time, flags);
}

} // namespace

bool StepPlainBoneChannel(Channel& channel, ChannelState& state, float* leftover, int& result) {
    SteppingContext& context = Context();
    const std::uint32_t count = KeyCount(channel);
    const std::uint16_t bone = channel.boneIndex;
    if (count == 0 || bone == 0xFFFF || (channel.flags & ChannelFlags::Selector))
        return false;
    const std::uint32_t* mask = context.boneMask;
    if (mask && bone < 64 && ((mask[bone / 32] >> (bone % 32)) & 1u))
        return false;
    float t = StepTime();
    if (!(t >= 0.0f))
        return false;
    World::TransformValue* const out = BoneTransformOf(channel, context);
    if (!out)
        return false;

    return StepPlainKeys(channel, state, t, out, context.currentObject, context, leftover, result);
}

ChannelRunPass ChannelRunPassOf(const SteppingContext& context, GameObject* animated, std::size_t ahead) {
    ChannelRunPass pass;
    if (!animated)
        return pass;
    // After such a channel the loop evaluates the owner's pose: that takes the path one by one.
    if (context.poseAfterAnchor && (animated->flagWord & Flags::FollowsOffset))
        return pass;
    const float t = StepTime();
    if (!(t >= 0.0f))
        return pass;
    pass.owner = animated;
    pass.mask = context.boneMask;
    pass.t = t;
    pass.intoSink = TheBoneSink().owner == animated;
    pass.ahead = ahead;
    if ((animated->flagWord & Flags::Dynamics) && animated->dynamics)
        pass.dynamicsFlags = &animated->dynamics->recordFlags;
    return pass;
}

namespace {

// Where a run's keys write: the open sink's entry of each bone, whether a bone takes plain writes looked at
// once per opening of the sink.
struct IntoSink {
    BoneSink& sink;
    const GameObject& owner;
    World::TransformValue* const entries = sink.bones;
    const std::uint32_t entryCount = sink.count < 64 ? sink.count : 64;

    static void Ahead(const Channel*, std::size_t, std::size_t) {}
    World::TransformValue* Of(std::uint32_t bone) const {
        if (bone >= entryCount)
            return nullptr;
        const std::uint64_t bit = std::uint64_t{1} << bone;
        if (!(sink.looked & bit)) {
            // The first channel of this bone since the sink opened: is it a bone whose keys write its entry?
            const GameObject* object = BoneObject(owner, bone);
            if (object && !object->animationSkip && !(object->flagWord & Flags::Attached))
                sink.plain |= bit;
            sink.looked |= bit;
        }
        return (sink.plain & bit) ? &entries[bone] : nullptr;
    }
};

// Where a run's keys write without a sink: the owner's bones, as StepPlainBoneChannel writes them; the
// channels' targets are hinted ahead as StepTrackState's loop hints them.
struct IntoBones {
    GameObject& owner;
    const SteppingContext& context;
    const std::size_t ahead;

    void Ahead(const Channel* channels, std::size_t i, std::size_t count) const {
        if (ahead != 0 && i + ahead < count)
            PrefetchChannelTarget(channels[i + ahead], &owner);
    }
    World::TransformValue* Of(std::uint32_t index) const {
        if (index == 0xFFFF)
            return nullptr;
        GameObject* bone = BoneObject(owner, index);
        bool attached = false;
        return bone ? PlainBoneTransform(*bone, &owner, context, attached) : nullptr;
    }
};

// The loop StepChannelRun describes, writing where `into` says.
template <class Into>
std::size_t StepRun(const ChannelRunPass& pass, const Into& into, SteppingContext& context, Channel* channels,
                    ChannelState* states, std::size_t first, std::size_t count, ChannelRunResults& results) {
    const std::uint32_t* const mask = pass.mask;
    std::size_t i = first;
    for (; i < count; ++i) {
        into.Ahead(channels, i, count);
        ChannelState& state = states[i];
        if ((state.flags & (ChannelStateFlags::Active | ChannelStateFlags::Held)) !=
            ChannelStateFlags::Active)
            continue;
        Channel& channel = channels[i];
        const std::uint32_t bone = channel.boneIndex;
        if (channel.target || KeyCount(channel) == 0 || (channel.flags & ChannelFlags::Selector))
            break;
        if (mask && bone < 64 && ((mask[bone / 32] >> (bone % 32)) & 1u))
            break;
        World::TransformValue* const out = into.Of(bone);
        if (!out)
            break;
        float leftover = 0.0f;
        int ended = 0;
        if (!StepPlainKeys(channel, state, pass.t, out, pass.owner, context, &leftover, ended))
            break;
        results.stepped = true;
        if (ended) {
            results.reported = true;
            if (i == 0) {
                results.firstReported = true;
                results.firstLeftover = leftover;
            }
        }
    }
    return i;
}

} // namespace

std::size_t StepChannelRun(const ChannelRunPass& pass, Channel* channels, ChannelState* states,
                           std::size_t first, std::size_t count, ChannelRunResults& results) {
    if (!pass.owner)
        return first;
    SteppingContext& context = Context();
    BoneSink& sink = TheBoneSink();
    // The sink opens and closes only between passes or through a channel taken one by one, after which the
    // pass is worked out again; it is still checked here, as writing past it would lose results.
    if ((sink.owner == pass.owner) != pass.intoSink)
        return first;
    if (pass.intoSink)
        return StepRun(pass, IntoSink{sink, *pass.owner}, context, channels, states, first, count, results);
    return StepRun(pass, IntoBones{*pass.owner, context, pass.ahead}, context, channels, states, first, count,
                   results);
}

void PrefetchChannelTarget(const Channel& channel, const GameObject* animated) {
    const GameObject* base = channel.target ? channel.target : animated;
    if (base && channel.boneIndex != 0xFFFF)
        base = BoneObject(*base, channel.boneIndex);
    World::Objects::PrefetchPoseFields(base);
}

} // namespace Engine::Animation
