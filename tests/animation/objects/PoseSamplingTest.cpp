#include "animation/LayerFixture.h"
#include "animation/channels/RotationPacking.h"
#include "animation/objects/Pose.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using Karnwick::Testing::TimedChannels;

// A set that holds the object at a position (its two root channels) and bone 0 at bone.
ChannelSetWriter Holding(const std::array<float, 3>& root, const std::array<float, 3>& bone,
                         std::uint16_t frames = 60) {
    ChannelSetWriter writer;
    writer.Channel(0x0001).Key(frames, 0x0080).Record(Rec().Vectors({root}));
    writer.Channel(0x0001).Key(frames, 0x0080).Record(Rec().Vectors({root}));
    writer.Channel(0x0001, 0).Key(frames, 0x0080).Record(Rec().Vectors({bone}));
    return writer;
}

// Variant v: the object held at a point, and bones 0 to 2 moving between two positions and turning
// between two rotations over two keys of 60 frames (a position channel and a rotation channel each).
ChannelSetWriter Moving(int v) {
    const float f = static_cast<float>(v);
    ChannelSetWriter writer;
    for (int c = 0; c < 2; ++c)
        writer.Channel(0x0001).Key(120, 0x0080).Record(Rec().Vectors({{f, 1.0f, 0.0f}}));
    for (std::uint16_t bone = 0; bone < 3; ++bone) {
        const float b = static_cast<float>(bone);
        writer.Channel(0x0001, bone)
            .Key(60, 0x0080)
            .Record(Rec().Vectors({{f, 0.5f * f, b}}))
            .Key(60, 0x0080)
            .Record(Rec().Vectors({{-f, 2.0f, 0.25f * f}}));
        writer.Channel(0x0001, bone)
            .Key(60, 0x0080)
            .Record(Rec().RotationPacked(PackRotation(0.1f * f, -0.03f * b, 0.0f, 0.9f)))
            .Key(60, 0x0080)
            .Record(Rec().RotationPacked(PackRotation(0.0f, 0.06f * f + 0.015f * b, -0.36f, -0.75f)));
    }
    return writer;
}

// A set whose first root channel holds the object at a position and whose second holds its rotation
// (a quaternion x, y, z, w in 127ths).
ChannelSetWriter Rooted(const std::array<float, 3>& position, const std::array<std::int8_t, 4>& rotation) {
    ChannelSetWriter writer;
    writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().Vectors({position}));
    writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().RotationI8(rotation));
    return writer;
}

class PoseSamplingTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    void SetUp() override {
        AnimationLayerTest::SetUp();
        Bones(2);
    }
    // Slot j of the main layer's group plays channels[j].
    void Group(const std::vector<ChannelSet*>& channels) {
        object.flagWord |= vur::ziz::ObjectFlags::LayeredTracks;
        AnimationSet& set = Set(255, {channels[0]});
        for (std::size_t j = 1; j < channels.size(); ++j)
            set.entries[0].channelSets[j] = channels[j];
        Play(set);
        ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    }
    TrackState& Main(std::size_t i) { return *object.animation.playback.mainLayer.states[i]; }
    bool Sample(float t, bool* end = nullptr, float* leftover = nullptr) {
        step = t;
        ScratchPose in;
        ScratchPose out;
        CapturePose(*in, &object);
        TrackSource source;
        source.object = &object;
        return SampleTrackSource(&object, source, *in, *out, end, leftover, nullptr, false, false);
    }
    // A third bone, driven like the others.
    void ThirdBone() { Bones(3); }
    // The bones' transforms after one step of t seconds from the start, with the states of `channels`
    // weighted by `weights` (as given, in slot order), the bones starting at the identity.
    std::vector<Engine::World::TransformValue> Played(const std::vector<ChannelSet*>& channels,
                                                      const std::vector<float>& weights, float t) {
        for (TrackState*& state : object.animation.playback.mainLayer.states)
            DestroyTrackState(state);
        for (auto& bone : bones)
            bone->worldTransform = {};
        object.worldTransform = {};
        Group(channels);
        for (std::size_t j = 0; j < weights.size(); ++j)
            Main(j).weight = weights[j];
        step = t;
        TrackSource source;
        source.object = &object;
        EXPECT_TRUE(SampleTrackSourceInPlace(&object, source, nullptr, nullptr, nullptr, false, false));
        std::vector<Engine::World::TransformValue> result;
        for (auto& bone : bones)
            result.push_back(bone->worldTransform);
        return result;
    }
    // The group's bones worked out by folding: each state sampled alone, the first taken, each further one
    // blended in by its weight over the running total.
    std::vector<Engine::World::TransformValue> Folded(const std::vector<ChannelSet*>& channels,
                                                      const std::vector<float>& weights, float t) {
        std::vector<Engine::World::TransformValue> folded;
        float total = 0.0f;
        for (std::size_t j = 0; j < channels.size(); ++j) {
            const std::vector<Engine::World::TransformValue> alone = Played({channels[j]}, {1.0f}, t);
            total += weights[j];
            if (j == 0) {
                folded = alone;
                continue;
            }
            for (std::size_t b = 0; b < folded.size(); ++b)
                BlendTransform(folded[b], alone[b], weights[j] / total);
        }
        return folded;
    }
    Engine::Math::Vec3 BonePosition(std::size_t i) const {
        return bones[i]->worldTransform.matrix.Translation();
    }
};

TEST_F(PoseSamplingTest, BlendTransformMovesRotationAndTranslationByTheFraction) {
    Engine::World::TransformValue a;
    Engine::World::TransformValue b;
    b.matrix.m[0][0] = 0; // a quarter turn about z
    b.matrix.m[0][1] = 1;
    b.matrix.m[1][0] = -1;
    b.matrix.m[1][1] = 0;
    b.matrix.SetTranslation({4, -2, 8});
    a.matrix.m[0][3] = 2.0f; // a scale slot, dropped with the scale flag
    a.flags.hasScale = 1;
    BlendTransform(a, b, 0.5f);
    const float half = std::sqrt(0.5f);
    EXPECT_NEAR(a.matrix.m[0][0], half, 1e-5f);
    EXPECT_NEAR(a.matrix.m[0][1], half, 1e-5f);
    EXPECT_EQ(a.matrix.m[0][3], 0.0f);
    EXPECT_EQ(a.matrix.Translation().x, 2.0f);
    EXPECT_EQ(a.matrix.Translation().y, -1.0f);
    EXPECT_EQ(a.flags.hasRotation, 1);
    EXPECT_EQ(a.flags.hasScale, 0);
}

TEST_F(PoseSamplingTest, PosesCaptureAndWriteTheObjectAndItsBones) {
    object.worldTransform.matrix.SetTranslation({1, 2, 3});
    bones[1]->flagWord = vur::ziz::ObjectFlags::Attached;
    bones[1]->localTransform.matrix.SetTranslation({5, 0, 0});
    object.animation.partList.parts.push_back(nullptr);
    object.childTransformCount = 3;
    Pose pose;
    CapturePose(pose, &object);
    ASSERT_EQ(pose.bones.size(), 3u);
    EXPECT_EQ(pose.transform.matrix.Translation().y, 2.0f);
    EXPECT_EQ(pose.bones[1].matrix.Translation().x, 5.0f) << "an attached bone's local transform";
    EXPECT_EQ(pose.bones[2].flags, Engine::Math::Transform::Flags{}) << "a missing bone: identity";
    pose.bones[0].matrix.SetTranslation({7, 7, 7});
    pose.bones.resize(1);
    WritePose(&object, pose);
    EXPECT_EQ(BonePosition(0).x, 7.0f);
    EXPECT_EQ(bones[1]->localTransform.matrix.Translation().x, 5.0f) << "bones beyond the pose keep theirs";
    EXPECT_TRUE(CapturePose(pose, nullptr).bones.empty());
}

TEST_F(PoseSamplingTest, OnlyLiveFirstStatePassesItsTransformsThrough) {
    AnimationSet& set = Set(255, {&Channels(Holding({1, 2, 3}, {4, 5, 6}))});
    Play(set);
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    EXPECT_TRUE(Sample(1.0f / 60.0f));
    EXPECT_FLOAT_EQ(Position().x, 1.0f);
    EXPECT_FLOAT_EQ(Position().z, 3.0f);
    EXPECT_FLOAT_EQ(BonePosition(0).y, 5.0f);
}

TEST_F(PoseSamplingTest, RootOnlySamplingLeavesTheBones) {
    AnimationSet& set = Set(255, {&Channels(Holding({1, 2, 3}, {4, 5, 6}))});
    Play(set);
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    step = 1.0f / 60.0f;
    ScratchPose in;
    ScratchPose out;
    CapturePose(*in, &object);
    TrackSource source;
    source.object = &object;
    EXPECT_TRUE(SampleTrackSource(&object, source, *in, *out, nullptr, nullptr, nullptr, false, true));
    EXPECT_FLOAT_EQ(Position().y, 2.0f);
    EXPECT_EQ(BonePosition(0).y, 0.0f);
    EXPECT_FLOAT_EQ(out->transform.matrix.Translation().y, 2.0f);
}

TEST_F(PoseSamplingTest, EqualWeightsGiveTheMidPoint) {
    Group({&Channels(Holding({0, 0, 0}, {0, 0, 0})), &Channels(Holding({2, 4, 0}, {6, 0, -2}))});
    SetStateWeight(object, 1, 0.5f);
    ASSERT_FLOAT_EQ(Main(0).weight, 0.5f);
    bool end = true;
    EXPECT_TRUE(Sample(1.0f / 60.0f, &end));
    EXPECT_FALSE(end);
    EXPECT_FLOAT_EQ(Position().x, 1.0f);
    EXPECT_FLOAT_EQ(Position().y, 2.0f);
    EXPECT_FLOAT_EQ(BonePosition(0).x, 3.0f);
    EXPECT_FLOAT_EQ(BonePosition(0).z, -1.0f);
    EXPECT_EQ(object.worldTransform.flags.hasRotation, 1);
}

TEST_F(PoseSamplingTest, StateWithoutWeightIsNeitherSteppedNorBlended) {
    Group({&Channels(Holding({0, 0, 0}, {0, 0, 0})), &Channels(Holding({2, 4, 0}, {6, 0, -2}))});
    EXPECT_TRUE(Sample(0.25f));
    EXPECT_EQ(Position().x, 0.0f);
    EXPECT_EQ(BonePosition(0).x, 0.0f);
    EXPECT_EQ(TrackState::Elapsed(&Main(1)), 0.0f);
}

TEST_F(PoseSamplingTest, FirstStateFollowsStateTwoWhenItIsTheFirstSampled) {
    Group({&Channels(TimedChannels({120})), nullptr, &Channels(TimedChannels({60}))});
    SetStateWeight(object, 2, 1.0f);
    ASSERT_EQ(Main(0).weight, 0.0f);
    Sample(0.25f);
    EXPECT_FLOAT_EQ(TrackState::Elapsed(&Main(2)), 0.25f);
    EXPECT_FLOAT_EQ(TrackState::Elapsed(&Main(0)), 0.5f) << "the same fraction of its own length";
}

TEST_F(PoseSamplingTest, SamplingNeedsASkeletonAndALiveFirstState) {
    AnimationSet& set = Set(255, {&Channels(Holding({1, 2, 3}, {4, 5, 6}))});
    Play(set);
    bool end = true;
    float leftover = 1.0f;
    EXPECT_FALSE(Sample(0.1f, &end, &leftover)) << "no main state yet";
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    object.animation.playback.skeletonOwner = nullptr;
    EXPECT_FALSE(Sample(0.1f, &end, &leftover));
    EXPECT_FALSE(end);
    EXPECT_EQ(leftover, 0.0f);
}

TEST_F(PoseSamplingTest, RootTransformIsSampledWithoutAdvancing) {
    AnimationSet& set = Set(255, {&Channels(Holding({1, 2, 3}, {4, 5, 6}))});
    Play(set);
    ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    object.worldTransform.matrix.SetTranslation({10, 0, 0});
    TrackSource source;
    source.object = &object;
    Engine::World::TransformValue out;
    SampleRootTransform(&object, source, out);
    EXPECT_EQ(Position().x, 10.0f) << "the object's transform is put back";
    EXPECT_FLOAT_EQ(out.matrix.Translation().x, 9.0f);
    EXPECT_FLOAT_EQ(out.matrix.Translation().y, -2.0f);
    EXPECT_EQ(TrackState::Elapsed(&Main(0)), 0.0f);
}

TEST_F(PoseSamplingTest, GroupBonesAreTheStatesSampledAloneFoldedInOrderBitForBit) {
    ThirdBone();
    std::vector<ChannelSet*> channels;
    for (int v = 0; v < 8; ++v)
        channels.push_back(&Channels(Moving(v + 1)));
    const std::vector<float> weights = {0.3f, 0.05f, 0.1f, 0.2f, 0.07f, 0.13f, 0.11f, 0.04f};
    for (const float t : {0.25f, 1.3f}) {
        const std::vector<Engine::World::TransformValue> expected = Folded(channels, weights, t);
        const std::vector<Engine::World::TransformValue> blended = Played(channels, weights, t);
        ASSERT_EQ(blended.size(), expected.size());
        for (std::size_t b = 0; b < blended.size(); ++b) {
            EXPECT_EQ(std::memcmp(&blended[b].matrix, &expected[b].matrix, sizeof expected[b].matrix), 0)
                << "bone " << b << " at " << t;
            EXPECT_EQ(blended[b].flags, expected[b].flags) << "bone " << b;
        }
    }
}

TEST_F(PoseSamplingTest, AStateWhoseKeysRunAProgramStillBlendsItsBones) {
    // A program key on a bone channel makes the state's bone results go through the bone objects.
    ThirdBone();
    ChannelSetWriter programmed = Moving(3);
    programmed.Channel(0x0001, 1).Key(120, 0x0040).Program("int 1\n");
    std::vector<ChannelSet*> channels = {&Channels(Moving(1)), &Channels(programmed), &Channels(Moving(5))};
    const std::vector<float> weights = {0.5f, 0.25f, 0.25f};
    const std::vector<Engine::World::TransformValue> expected = Folded(channels, weights, 0.4f);
    const std::vector<Engine::World::TransformValue> blended = Played(channels, weights, 0.4f);
    ASSERT_EQ(blended.size(), expected.size());
    for (std::size_t b = 0; b < blended.size(); ++b)
        EXPECT_EQ(std::memcmp(&blended[b].matrix, &expected[b].matrix, sizeof expected[b].matrix), 0)
            << "bone " << b;
}

TEST_F(PoseSamplingTest, GroupRootIsTheBlendedKeysThenTheReferenceOfAnAnchoredObject) {
    // State 0 holds the object unturned at (2, 0, 0), state 1 turned half about x at (0, 4, 0); equal
    // weights give the normalised mid-quaternion (1, 0, 0, 1) / sqrt(2), a quarter turn about x with rows
    // (1, 0, 0), (0, 0, 1), (0, -1, 0), at the mid-point (1, 2, 0). An anchored object takes that root
    // followed by its reference: row i is the sum of root[i][k] times the reference's row k, the point
    // goes through the reference's rows and gains its translation.
    using Rows = std::array<std::array<float, 3>, 4>; // three rotation rows, then the translation
    const auto value = [](const Rows& rows) {
        Engine::World::TransformValue v;
        for (int i = 0; i < 4; ++i)
            v.matrix.SetAxis(i, {rows[i][0], rows[i][1], rows[i][2]});
        v.flags = {1, 1, 0};
        return v;
    };
    // The base pose: a quarter turn about z at (5, 6, 7); another reference: a quarter turn about y at
    // (0, 0, 10).
    const Engine::World::TransformValue base = value({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 6, 7}}});
    const Engine::World::TransformValue aboutY = value({{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 10}}});
    struct Case {
        const char* name;
        bool captures; // the fresh states' first keys capture (their sets allow it)
        const Engine::World::TransformValue* reference; // the object is anchored on it beforehand
        Rows expected;
    };
    const Case cases[] = {
        // Not anchored: the capture key anchors the object on its base pose, which the root then follows.
        {"captured", true, nullptr, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {3, 7, 7}}}},
        {"free", false, nullptr, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 2, 0}}}},
        {"anchored", false, &aboutY, {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0, 2, 9}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (TrackState*& state : object.animation.playback.mainLayer.states)
            DestroyTrackState(state);
        object.flagWord &= ~vur::ziz::ObjectFlags::FollowsOffset;
        object.attachmentOffset = {};
        ChannelSet& still = Channels(Rooted({2, 0, 0}, {0, 0, 0, 127}));
        ChannelSet& turned = Channels(Rooted({0, 4, 0}, {127, 0, 0, 0}));
        if (!k.captures) {
            still.flags |= SetFlags::NoCapture;
            turned.flags |= SetFlags::NoCapture;
        }
        Group({&still, &turned});
        SetStateWeight(object, 1, 0.5f);
        ASSERT_FLOAT_EQ(Main(0).weight, 0.5f);
        object.worldTransform = base;
        if (k.reference) {
            object.flagWord |= vur::ziz::ObjectFlags::FollowsOffset;
            object.attachmentOffset = *k.reference;
        }
        EXPECT_TRUE(Sample(1.0f / 60.0f));
        const Engine::World::TransformValue& root = object.worldTransform;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(root.matrix.m[i][j], k.expected[i][j], 1e-5f) << "row " << i << " column " << j;
        EXPECT_EQ(root.flags.hasTranslation, 1);
        EXPECT_EQ(root.flags.hasRotation, 1);
        const Engine::World::TransformValue& anchor = k.reference ? *k.reference : base;
        if (k.captures || k.reference) {
            EXPECT_TRUE(object.flagWord & vur::ziz::ObjectFlags::FollowsOffset);
            EXPECT_EQ(std::memcmp(&object.attachmentOffset.matrix, &anchor.matrix, sizeof anchor.matrix), 0);
        } else {
            EXPECT_FALSE(object.flagWord & vur::ziz::ObjectFlags::FollowsOffset);
        }
    }
}

} // namespace
