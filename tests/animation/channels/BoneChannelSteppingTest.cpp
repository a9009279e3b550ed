// Bone channels whose keys only place their bone are stepped in a loop of their own. What they leave (the
// bones' transforms, the channel states, the reported end and the leftover) is checked against values
// worked out from the stepping rules and, step by step, against the general path (StepChannel for each
// channel, as a stepping pass calls it) on a twin object.
#include "animation/SteppingFixture.h"
#include "animation/channels/BoneSink.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/PlainBoneChannel.h"
#include "animation/channels/PointSpans.h"
#include "animation/channels/RotationPacking.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Animation;
using Engine::World::TransformValue;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

struct Rig {
    GameObject object;
    std::vector<std::unique_ptr<GameObject>> bones;
    TrackState* state = nullptr;
    // An object a channel of the set may act on instead of the rig's, and its one bone.
    GameObject target{};
    GameObject targetBone{};

    explicit Rig(std::size_t n) {
        object.flagWord = Flags::Animated;
        for (std::size_t i = 0; i < n; ++i) {
            bones.push_back(std::make_unique<GameObject>());
            object.animation.partList.parts.push_back(bones.back().get());
        }
    }
};

class BoneChannelStepping : public Karnwick::Testing::AnimationSteppingTest {
protected:
    // A rig whose state plays the set as the file has it: binding a state makes every channel loop and the
    // first key capture, which is undone here. The keys' spans are then worked out for the set as it is, or
    // dropped when the steps are to read every key's record (withSpans false).
    Rig& Make(ChannelSet& set, std::size_t bones) {
        std::vector<std::uint16_t> channelFlags;
        for (const Channel& channel : set.channels)
            channelFlags.push_back(channel.flags);
        const std::uint16_t firstKeyFlags = set.channels.front().keys.front().flags;
        rigs.push_back(std::make_unique<Rig>(bones));
        rigs.back()->state = &State(set);
        for (std::size_t i = 0; i < set.channels.size(); ++i)
            set.channels[i].flags = channelFlags[i];
        set.channels.front().keys.front().flags = firstKeyFlags;
        for (Channel& channel : set.channels) {
            BuildPointSpans(channel);
            if (!withSpans) {
                channel.pointSpans.clear();
                channel.pointSpanCount = 0;
            }
        }
        return *rigs.back();
    }
    bool withSpans = true;
    // Runs `check` on the set of each case (a name and a build), first with the keys' spans, then reading
    // every key's record.
    template <class Case, std::size_t N, class Check>
    void EachCaseBothWays(const Case (&cases)[N], const Check& check) {
        for (const bool spans : {true, false}) {
            SCOPED_TRACE(spans ? "keys' spans" : "keys' records");
            withSpans = spans;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                ChannelSetWriter writer;
                c.build(writer);
                check(c, Set(writer));
            }
        }
    }
    // A stepping pass over the rig's state: the bone loop where it applies.
    bool StepFast(Rig& rig, float seconds, float& leftover) {
        step = seconds;
        Context().animatedObject = &rig.object;
        leftover = -99.0f;
        const bool reported = StepTrackState(rig.state, &leftover);
        Context().animatedObject = nullptr;
        return reported;
    }
    // The same pass through the general path: each active channel through StepChannel.
    bool StepGeneral(Rig& rig, float seconds, float& leftover) {
        step = seconds;
        SteppingContext& context = Context();
        context.animatedObject = &rig.object;
        context.trackState = rig.state;
        context.channelSet = rig.state->set;
        bool reported = false;
        leftover = -99.0f;
        for (std::size_t i = 0; i < rig.state->channelStates.size(); ++i) {
            ChannelState& channelState = rig.state->channelStates[i];
            if ((channelState.flags & (ChannelStateFlags::Active | ChannelStateFlags::Held)) !=
                ChannelStateFlags::Active)
                continue;
            Channel& channel = rig.state->set->channels[i];
            context.channel = &channel;
            context.channelState = &channelState;
            context.currentObject = channel.target ? channel.target : &rig.object;
            if (channel.target)
                context.transformTarget = (channel.target->flagWord & Flags::FollowsOffset)
                                              ? &channel.target->attachmentOffset
                                              : nullptr;
            float channelLeftover = 0.0f;
            if (StepChannel(channel, channelState, true, &channelLeftover)) {
                reported = true;
                if (i == 0)
                    leftover = channelLeftover;
            }
            context.transformTarget = nullptr;
        }
        if (leftover == -99.0f)
            leftover = 0.0f;
        context = {};
        context.stepTime = &step;
        return reported;
    }
    void ExpectSame(const Rig& fast, const Rig& general, const char* name, int stepIndex) {
        for (std::size_t b = 0; b < fast.bones.size(); ++b) {
            for (const auto member : {&GameObject::worldTransform, &GameObject::localTransform})
                EXPECT_EQ(std::memcmp(&((*fast.bones[b]).*member), &((*general.bones[b]).*member),
                                      sizeof(TransformValue)),
                          0)
                    << name << ", step " << stepIndex << ", bone " << b;
        }
        for (std::size_t i = 0; i < fast.state->channelStates.size(); ++i) {
            const ChannelState& a = fast.state->channelStates[i];
            const ChannelState& b = general.state->channelStates[i];
            EXPECT_EQ(a.keyIndex, b.keyIndex) << name << ", step " << stepIndex << ", channel " << i;
            EXPECT_EQ(a.time, b.time) << name << ", step " << stepIndex << ", channel " << i;
            EXPECT_EQ(a.flags, b.flags) << name << ", step " << stepIndex << ", channel " << i;
        }
    }

    // What one step of a rig reported: whether a channel ended, and channel 0's leftover when it did.
    struct Stepped {
        bool reported = false;
        float leftover = 0.0f;
    };
    // The two rigs after the same step: the same report and the same bones and channel states.
    void ExpectSameStep(const Rig& fast, Stepped fastStep, const Rig& general, Stepped generalStep,
                        const char* name, int stepIndex) {
        EXPECT_EQ(fastStep.reported, generalStep.reported) << name << ", step " << stepIndex;
        if (fastStep.reported)
            EXPECT_EQ(fastStep.leftover, generalStep.leftover) << name << ", step " << stepIndex;
        ExpectSame(fast, general, name, stepIndex);
    }

    // Twin rigs of the set with `bones` bones each, prepared alike, stepped through the same steps: one by
    // stepFast, the other by the general path `times` times a step, each rig after beforeStep. After every
    // step both must have reported the same and hold the same bones, channel states and target objects.
    using Build = std::function<void(ChannelSetWriter&)>;
    using Prepare = std::function<void(Rig&)>;
    static void None(Rig&) {}
    void ExpectSameSteps(ChannelSet& set, std::size_t bones, const Prepare& prepare,
                         const Prepare& beforeStep, const std::function<Stepped(Rig&, float)>& stepFast,
                         int times, const char* name) {
        const float steps[] = {0.1f, 0.25f, 0.0f, 0.7f, 1.0f / 60.0f, 2.5f, 0.3f, -0.2f, 0.05f};
        Rig& fast = Make(set, bones);
        Rig& general = Make(set, bones);
        prepare(fast);
        prepare(general);
        for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
            beforeStep(fast);
            const Stepped fastStep = stepFast(fast, steps[i]);
            beforeStep(general);
            Stepped generalStep;
            for (int s = 0; s < times; ++s)
                generalStep.reported = StepGeneral(general, steps[i], generalStep.leftover);
            ExpectSameStep(fast, fastStep, general, generalStep, name, i);
            for (const auto object : {&Rig::target, &Rig::targetBone})
                EXPECT_EQ(std::memcmp(&(fast.*object).worldTransform, &(general.*object).worldTransform,
                                      sizeof(TransformValue)),
                          0)
                    << name << ", step " << i;
        }
        for (Channel& channel : set.channels)
            channel.target = nullptr;
    }

    // Marks the bone attached, with its parent and attachment parent.
    static void Attach(GameObject& bone, GameObject& parent, GameObject& attachParent) {
        bone.flagWord |= Flags::Attached;
        bone.parent = &parent;
        bone.attachParent = &attachParent;
    }

    // A channel of two position keys on the bone (first frames long, then 40), looping unless flags say
    // otherwise; the second key's flags may make it more than a plain key.
    static void TwoKeys(ChannelSetWriter& writer, std::uint16_t bone, std::uint16_t first,
                        std::uint16_t flags = 0x0003, std::uint16_t secondKeyFlags = 0x0080) {
        writer.Channel(flags, bone)
            .Key(first, 0x0080)
            .Record(Rec().Vectors({{0.5f + bone, -1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}}))
            .Key(40, secondKeyFlags)
            .Record(Rec().Vectors({{-4.0f, 0.25f * bone, 8.0f}}));
    }

    std::vector<std::unique_ptr<Rig>> rigs;
};

TEST_F(BoneChannelStepping, APositionKeyIsInterpolatedAndALoopReportsItsEndWithTheLeftover) {
    ChannelSetWriter writer;
    writer.Channel(0x0003, 0)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{0.0f, 0.0f, 0.0f}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{1.0f, 2.0f, 3.0f}}));
    Rig& rig = Make(Set(writer), 1);
    const TransformValue& pose = rig.bones[0]->worldTransform;
    float leftover;

    // 15 of key 0's 30 frames: halfway to key 1's point.
    EXPECT_FALSE(StepFast(rig, 0.25f, leftover));
    EXPECT_EQ(pose.matrix.m[3][0], 0.5f);
    EXPECT_EQ(pose.matrix.m[3][1], 1.0f);
    EXPECT_EQ(pose.matrix.m[3][2], 1.5f);
    EXPECT_EQ(pose.flags.hasTranslation, 1);

    // 1.25 s more: key 0 ends after 0.25 s, key 1 after 0.5 s more, where the looping channel's next key
    // is key 0 again, whose point it reaches; the end is reported with 0.5 s left, on key 1's end.
    EXPECT_TRUE(StepFast(rig, 1.25f, leftover));
    EXPECT_EQ(leftover, 0.5f);
    EXPECT_EQ(pose.matrix.m[3][0], 0.0f);
    EXPECT_EQ(pose.matrix.m[3][1], 0.0f);
    EXPECT_EQ(pose.matrix.m[3][2], 0.0f);
    const ChannelState& state = rig.state->channelStates[0];
    EXPECT_EQ(state.keyIndex, 1);
    EXPECT_EQ(state.time, 0.5);
    EXPECT_EQ(state.flags, ChannelStateFlags::Active);

    // The next step starts the cycle again from key 0: 6 of its 30 frames.
    EXPECT_FALSE(StepFast(rig, 0.1f, leftover));
    EXPECT_EQ(state.keyIndex, 0);
    EXPECT_FLOAT_EQ(pose.matrix.m[3][0], 0.2f);
    EXPECT_FLOAT_EQ(pose.matrix.m[3][2], 0.6f);
}

TEST_F(BoneChannelStepping, EveryStepLeavesWhatTheGeneralPathLeaves) {
    using Build = std::function<void(ChannelSetWriter&)>;
    const auto positions = [](std::uint16_t channelFlags, std::uint16_t bone, std::uint16_t a,
                              std::uint16_t b) {
        return [=](ChannelSetWriter& writer) {
            writer.Channel(channelFlags, bone)
                .Key(a, 0x0080)
                .Record(Rec().Vectors({{0.5f, -1.0f, 2.0f}, {1.0f, 1.0f, 1.0f}, {3.0f, 0.0f, -2.0f}}))
                .Key(b, 0x0080)
                .Record(Rec().Vectors({{-4.0f, 0.25f, 8.0f}}));
        };
    };
    const struct {
        const char* name;
        Build build;
        std::size_t bones;
    } cases[] = {
        {"looping cubic", positions(0x0003, 0, 20, 40), 1},
        {"stays at the end", positions(0x0001, 1, 20, 40), 2},
        {"holds its end", positions(0x0005, 0, 20, 40), 1},
        {"keys of no time", positions(0x0003, 0, 0, 0), 1},
        {"a bone beyond the object's", positions(0x0003, 4, 20, 40), 2},
        {"rotations, mirrored and unmirrored",
         [](ChannelSetWriter& writer) {
             writer.Channel(0x0003, 0)
                 .Key(25, 0x0080)
                 .Record(Rec().RotationPacked(PackRotation(0.1f, -0.2f, 0.3f, 0.9f)))
                 .Key(35, 0x00A0)
                 .Link(0, 0)
                 .Key(10, 0x0880)
                 .Record(Rec().RotationPacked(PackRotation(0.6f, 0.0f, 0.0f, 0.8f)));
         },
         1},
        {"a snapshot key after the transform keys",
         [](ChannelSetWriter& writer) {
             writer.Channel(0x0003, 0)
                 .Key(20, 0x0080)
                 .Record(Rec().Vectors({{1.0f, 0.0f, 0.0f}}))
                 .Key(20, 0x0080)
                 .Record(Rec().Vectors({{0.0f, 1.0f, 0.0f}}))
                 .Key(20, 0x0100);
         },
         1},
        {"a one-shot key and a capturing key",
         [](ChannelSetWriter& writer) {
             writer.Channel(0x0003, 0)
                 .Key(20, 0x0081)
                 .Record(Rec().Vectors({{1.0f, 0.0f, 0.0f}}))
                 .Key(20, 0x0084)
                 .Record(Rec().Vectors({{0.0f, 1.0f, 0.0f}}));
         },
         1},
        {"two bones and a root channel",
         [](ChannelSetWriter& writer) {
             writer.Channel(0x0003).Key(30, 0x0080).Record(Rec().Vectors({{9.0f, 9.0f, 9.0f}}));
             for (std::uint16_t bone = 0; bone < 2; ++bone)
                 writer.Channel(0x0003, bone)
                     .Key(15, 0x0080)
                     .Record(Rec().Vectors({{static_cast<float>(bone), 0.0f, 0.0f}}))
                     .Key(45, 0x0080)
                     .Record(Rec().Vectors({{0.0f, static_cast<float>(bone), 1.0f}}));
         },
         2},
    };
    const float steps[] = {0.1f, 0.25f, 0.0f, 0.7f, 1.0f / 60.0f, 2.5f, 0.3f, 0.05f};
    EachCaseBothWays(cases, [&](const auto& c, ChannelSet& set) {
        ResolveLinkedKeys(&set);
        Rig& fast = Make(set, c.bones);
        Rig& general = Make(set, c.bones);
        for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
            Stepped fastStep;
            Stepped generalStep;
            fastStep.reported = StepFast(fast, steps[i], fastStep.leftover);
            generalStep.reported = StepGeneral(general, steps[i], generalStep.leftover);
            ExpectSameStep(fast, fastStep, general, generalStep, c.name, i);
        }
    });
}

TEST_F(BoneChannelStepping, AnAttachedBoneTakesItsResultInItsLocalTransform) {
    ChannelSetWriter writer;
    writer.Channel(0x0003, 0)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{2.0f, 0.0f, 0.0f}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{4.0f, 0.0f, 0.0f}}));
    Rig& rig = Make(Set(writer), 1);
    GameObject& bone = *rig.bones[0];
    bone.flagWord |= Flags::Attached;
    bone.parent = &rig.object;
    bone.attachParent = &rig.object;
    const TransformValue world = bone.worldTransform;
    float leftover;
    StepFast(rig, 0.25f, leftover);
    EXPECT_EQ(bone.localTransform.matrix.m[3][0], 3.0f);
    EXPECT_EQ(bone.localTransform.flags.hasTranslation, 1);
    EXPECT_EQ(std::memcmp(&bone.worldTransform, &world, sizeof world), 0);
}

// The bone sink as a group's bone pass opens it: the entries start as the bones' pose transforms (local
// when attached, else world) and a flush writes them back into the bones.
class OpenSink {
public:
    explicit OpenSink(Rig& rig) : rig_(rig), kept_(TheBoneSink()) {
        for (const auto& bone : rig.bones)
            entries_.push_back(PoseOf(*bone));
        TheBoneSink() = {&rig.object, entries_.data(), static_cast<std::uint32_t>(entries_.size()), Flush};
        open_ = this;
    }
    ~OpenSink() {
        FlushBoneSink();
        TheBoneSink() = kept_;
        open_ = nullptr;
    }
    OpenSink(const OpenSink&) = delete;
    OpenSink& operator=(const OpenSink&) = delete;

private:
    static TransformValue& PoseOf(GameObject& bone) {
        return (bone.flagWord & Flags::Attached) ? bone.localTransform : bone.worldTransform;
    }
    static void Flush(BoneSink& sink) {
        for (std::uint32_t i = 0; i < sink.count; ++i)
            PoseOf(*open_->rig_.bones[i]) = sink.bones[i];
    }

    Rig& rig_;
    BoneSink kept_;
    std::vector<TransformValue> entries_;
    static inline OpenSink* open_ = nullptr;
};

TEST_F(BoneChannelStepping, ChannelsSteppedIntoTheOpenSinkLeaveWhatTheGeneralPathLeaves) {
    const struct {
        const char* name;
        Build build;
        Prepare prepare; // applied to both rigs before the first step
        std::size_t bones;
        int statesPerOpening; // the state is stepped this many times while one sink stays open
    } cases[] = {
        {"four bones, each its channel",
         [&](ChannelSetWriter& w) {
             for (std::uint16_t b = 0; b < 4; ++b)
                 TwoKeys(w, b, static_cast<std::uint16_t>(10 + 7 * b));
         },
         None, 4, 1},
        {"stepped twice an opening, ends held and not looped",
         [&](ChannelSetWriter& w) {
             TwoKeys(w, 0, 20, 0x0005);
             TwoKeys(w, 1, 25, 0x0001);
             TwoKeys(w, 2, 30);
         },
         None, 3, 2},
        {"a skipped bone, an attached bone and a bone past the object's",
         [&](ChannelSetWriter& w) {
             for (std::uint16_t b = 0; b < 4; ++b)
                 TwoKeys(w, b, 20);
         },
         [](Rig& rig) {
             rig.bones[0]->animationSkip = 1;
             GameObject& attached = *rig.bones[1];
             attached.flagWord |= Flags::Attached;
             attached.parent = &rig.object;
             attached.attachParent = &rig.object;
         },
         3, 2},
        {"a capturing key flushes the sink on the way",
         [&](ChannelSetWriter& w) {
             TwoKeys(w, 0, 20);
             w.Channel(0x0003, 1)
                 .Key(15, 0x0084)
                 .Record(Rec().Vectors({{1.0f, 0.0f, 0.0f}}))
                 .Key(15, 0x0080)
                 .Record(Rec().Vectors({{0.0f, 1.0f, 0.0f}}));
             TwoKeys(w, 2, 35);
         },
         None, 3, 2},
        {"a root channel among bone channels",
         [&](ChannelSetWriter& w) {
             w.Channel(0x0003).Key(30, 0x0080).Record(Rec().Vectors({{9.0f, 9.0f, 9.0f}}));
             TwoKeys(w, 0, 20);
             TwoKeys(w, 1, 50);
         },
         None, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSetWriter writer;
        c.build(writer);
        const auto stepSunk = [&](Rig& sunk, float seconds) {
            Stepped sunkStep;
            OpenSink sink(sunk);
            for (int s = 0; s < c.statesPerOpening; ++s)
                sunkStep.reported = StepFast(sunk, seconds, sunkStep.leftover);
            return sunkStep;
        };
        ExpectSameSteps(Set(writer), c.bones, c.prepare, None, stepSunk, c.statesPerOpening, c.name);
    }
}

// Each opening looks at the bones anew: a bone skipped from the second opening on keeps what the first
// one gave it.
TEST_F(BoneChannelStepping, ABoneSkippedBetweenTwoOpeningsOfTheSinkIsLookedAtAgain) {
    ChannelSetWriter writer;
    writer.Channel(0x0003, 0)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{2.0f, 0.0f, 0.0f}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{4.0f, 0.0f, 0.0f}}));
    Rig& rig = Make(Set(writer), 1);
    GameObject& bone = *rig.bones[0];
    float leftover;
    {
        OpenSink sink(rig);
        StepFast(rig, 0.25f, leftover); // 15 of 30 frames: x = 3
    }
    EXPECT_EQ(bone.worldTransform.matrix.m[3][0], 3.0f);
    bone.animationSkip = 1;
    {
        OpenSink sink(rig);
        StepFast(rig, 0.125f, leftover); // the channel moves on to frame 22.5; the bone stays
    }
    EXPECT_EQ(bone.worldTransform.matrix.m[3][0], 3.0f);
    EXPECT_EQ(rig.state->channelStates[0].time, 0.375);
}

// A stepped channel tells the dynamics of its current object that it stepped (record flag 0x800000), also
// when it steps into the sink.
TEST_F(BoneChannelStepping, ChannelsSteppedIntoTheSinkTellTheOwnersDynamicsThatTheyStepped) {
    ChannelSetWriter writer;
    writer.Channel(0x0003, 0)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{2.0f, 0.0f, 0.0f}}))
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{4.0f, 0.0f, 0.0f}}));
    Rig& rig = Make(Set(writer), 1);
    Engine::World::Dynamics::State dynamics;
    rig.object.flagWord |= Flags::Dynamics;
    rig.object.dynamics = &dynamics;
    float leftover;
    {
        OpenSink sink(rig);
        StepFast(rig, 0.25f, leftover);
    }
    rig.object.dynamics = nullptr;
    EXPECT_EQ(dynamics.recordFlags, 0x800000u);
    EXPECT_EQ(rig.bones[0]->worldTransform.matrix.m[3][0], 3.0f);
}

// Without an open sink, runs of plain channels write the owner's bones themselves; they leave what the
// general path leaves, also around what ends a run: a channel with a target, a skipped bone, a bone
// attached elsewhere than to its parent, a bone the owner lacks, a key that is not plain.
TEST_F(BoneChannelStepping, ChannelsSteppedIntoTheBonesLeaveWhatTheGeneralPathLeaves) {
    const struct {
        const char* name;
        Build build;
        Prepare prepare;    // applied to both rigs before the first step
        Prepare beforeStep; // applied to each rig before each of its steps
        std::size_t bones;
    } cases[] = {
        {"a root channel, then five bones, each its channel",
         [](ChannelSetWriter& w) {
             w.Channel(0x0003).Key(30, 0x0080).Record(Rec().Vectors({{9.0f, 9.0f, 9.0f}}));
             for (std::uint16_t b = 0; b < 5; ++b)
                 TwoKeys(w, b, static_cast<std::uint16_t>(10 + 7 * b));
         },
         None, None, 5},
        {"ends held and not looped",
         [](ChannelSetWriter& w) {
             TwoKeys(w, 0, 20, 0x0005);
             TwoKeys(w, 1, 25, 0x0001);
             TwoKeys(w, 2, 30);
         },
         None, None, 3},
        {"skipped, attached, attached elsewhere and missing bones",
         [](ChannelSetWriter& w) {
             for (std::uint16_t b = 0; b < 6; ++b)
                 TwoKeys(w, b, static_cast<std::uint16_t>(20 + b));
         },
         [](Rig& rig) {
             rig.bones[1]->animationSkip = 1;
             Attach(*rig.bones[2], rig.object, rig.object);
             Attach(*rig.bones[3], rig.object, *rig.bones[0]); // its keys would move it to bone 0
         },
         None, 5},
        {"keys that are not plain midway",
         [](ChannelSetWriter& w) {
             TwoKeys(w, 0, 20);
             w.Channel(0x0003, 1)
                 .Key(15, 0x0080)
                 .Record(Rec().Vectors({{1.0f, 0.0f, 0.0f}}))
                 .Key(15, 0x0081)
                 .Record(Rec().Vectors({{0.0f, 1.0f, 0.0f}}))
                 .Key(10, 0x0080)
                 .Record(Rec().Vectors({{0.0f, 0.0f, 1.0f}}));
             TwoKeys(w, 2, 35);
             TwoKeys(w, 3, 25, 0x0003, 0x0084); // the second key captures
             TwoKeys(w, 4, 45);
         },
         None, None, 5},
        {"channels with a target between bone channels: on its root and on its bone 1",
         [](ChannelSetWriter& w) {
             TwoKeys(w, 0, 20);
             w.Channel(0x0003)
                 .Key(30, 0x0080)
                 .Record(Rec().Vectors({{9.0f, 0.0f, 9.0f}}))
                 .Key(30, 0x0080)
                 .Record(Rec().Vectors({{0.0f, 9.0f, 0.0f}}));
             TwoKeys(w, 1, 30);
             TwoKeys(w, 1, 50);
             TwoKeys(w, 2, 35);
         },
         [](Rig& rig) {
             rig.target.animation.partList.parts = {nullptr, &rig.targetBone};
         },
         [](Rig& rig) {
             rig.state->set->channels[1].target = &rig.target;
             rig.state->set->channels[3].target = &rig.target;
         },
         3},
        {"bones past the first 64",
         [](ChannelSetWriter& w) {
             TwoKeys(w, 63, 20);
             TwoKeys(w, 64, 25);
             TwoKeys(w, 66, 30);
         },
         None, None, 67},
    };
    const auto stepFast = [&](Rig& fast, float seconds) {
        Stepped fastStep;
        fastStep.reported = StepFast(fast, seconds, fastStep.leftover);
        return fastStep;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelSetWriter writer;
        c.build(writer);
        ExpectSameSteps(Set(writer), c.bones, c.prepare, c.beforeStep, stepFast, 1, c.name);
    }
}

TEST_F(BoneChannelStepping, AStepFromAnyPlaceInAKeyLeavesWhatTheGeneralPathLeaves) {
    // One channel on bone 0: key 0 (first frames long, flags firstKey) toward key 1 (40 frames); the channel
    // state starts at keyIndex/time/flags and steps by t once, through StepPlainBoneChannel (StepChannel
    // where it declines, as a stepping pass does) and through StepChannel on a twin rig.
    const auto build = [](std::uint16_t channelFlags, std::uint16_t first, std::uint16_t firstKey,
                          const Rec& record) {
        return [=](ChannelSetWriter& w) {
            w.Channel(channelFlags, 0)
                .Key(first, firstKey)
                .Record(record)
                .Key(40, 0x0080)
                .Record(Rec().Vectors({{-4.0f, 0.25f, 8.0f}}));
        };
    };
    const Rec point = Rec().Vectors({{0.5f, -1.0f, 2.0f}});
    const double lastKeyEnd = static_cast<double>(40 / 60.0f);
    const struct {
        const char* name;
        Build build;
        std::uint16_t keyIndex;
        double time;
        std::uint16_t flags;
        float t;
    } cases[] = {
        {"from the key's start to its middle", build(0x0003, 30, 0x0080, point), 0, 0.0, 0x0001, 0.25f},
        {"to the key's end exactly", build(0x0003, 30, 0x0080, point), 0, 0.25, 0x0005, 0.25f},
        {"a step of no time", build(0x0003, 30, 0x0080, point), 0, 0.1, 0x0005, 0.0f},
        {"the last key toward the first key", build(0x0003, 30, 0x0080, point), 1, 0.2, 0x0001, 0.1f},
        {"the last key of a channel that does not loop", build(0x0001, 30, 0x0080, point), 1, 0.2, 0x0001,
         0.1f},
        {"from the loop's end into the first key", build(0x0003, 30, 0x0080, point), 1, lastKeyEnd, 0x0005,
         0.1f},
        {"past the key's end into the next", build(0x0003, 30, 0x0080, point), 0, 0.4, 0x0005, 0.25f},
        {"a time before the key's start", build(0x0003, 30, 0x0080, point), 0, -0.3, 0x0001, 0.1f},
        {"a key of no frames", build(0x0003, 0, 0x0080, point), 0, 0.0, 0x0001, 0.0f},
        {"a key without interpolation", build(0x0003, 30, 0x0880, point), 0, 0.1, 0x0001, 0.2f},
        {"a rotation key",
         build(0x0003, 30, 0x0080, Rec().RotationPacked(PackRotation(0.1f, -0.2f, 0.3f, 0.9f))), 0, 0.1,
         0x0001, 0.2f},
        {"a capturing key", build(0x0003, 30, 0x0084, point), 0, 0.1, 0x0001, 0.2f},
    };
    SteppingContext& context = Context();
    EachCaseBothWays(cases, [&](const auto& c, ChannelSet& set) {
        Channel& channel = set.channels[0];
        struct Left {
            int result = 0;
            float leftover = -99.0f;
            const KeyRecord* key = nullptr;
            float consumedTime = 0.0f;
        } left[2];
        Rig* rig[2] = {&Make(set, 1), &Make(set, 1)};
        for (int path = 0; path < 2; ++path) {
            ChannelState& state = rig[path]->state->channelStates[0];
            state.keyIndex = c.keyIndex;
            state.time = c.time;
            state.flags = c.flags;
            step = c.t;
            MakeCurrent(*rig[path]->state, 0);
            context.animatedObject = &rig[path]->object;
            context.currentObject = &rig[path]->object;
            context.key = nullptr;
            context.consumedTime = -7.0f;
            if (path == 1 || !StepPlainBoneChannel(channel, state, &left[path].leftover, left[path].result))
                left[path].result = StepChannel(channel, state, true, &left[path].leftover);
            left[path].key = context.key;
            left[path].consumedTime = context.consumedTime;
            context = {};
            context.stepTime = &step;
        }
        EXPECT_EQ(left[0].result, left[1].result);
        EXPECT_EQ(left[0].leftover, left[1].leftover);
        EXPECT_EQ(left[0].key, left[1].key);
        EXPECT_EQ(left[0].consumedTime, left[1].consumedTime);
        ExpectSame(*rig[0], *rig[1], c.name, 0);
    });
}

} // namespace
