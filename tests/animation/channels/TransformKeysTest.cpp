#include "animation/channels/TransformKeys.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;

constexpr std::uint32_t TransformKind = 0x0080;

class TransformKeysTest : public Karnwick::Testing::AnimationSteppingTest {
protected:
    // Makes channel 0 of the set current on the object with the state at `time` in key 0.
    void Current(ChannelSet& set, double time) {
        TrackState& state = State(set);
        MakeCurrent(state, 0);
        state.channelStates[0].time = time;
        Context().animatedObject = Context().currentObject = &object;
    }
    Engine::Math::Vec3 Position() const { return object.worldTransform.matrix.Translation(); }

    vur::ziz::GameObject object;
};

TEST_F(TransformKeysTest, CubicCurveRunsFromItsStartToTheNextKeysPoint) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{0, 0, 0}, {1, 2, 0}, {3, 2, 0}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{4, 0, 8}}));
    ChannelSet& set = Set(writer);
    const struct {
        double time;
        float x, y, z;
    } cases[] = {{0.0, 0, 0, 0}, {0.5, (3 + 9 + 4) / 8.0f, (6 + 6) / 8.0f, 1.0f}, {1.0, 4, 0, 8}};
    for (const auto& c : cases) {
        Current(set, c.time);
        EvaluateTransformKey(set.channels[0].keys[0]);
        EXPECT_FLOAT_EQ(Position().x, c.x) << c.time;
        EXPECT_FLOAT_EQ(Position().y, c.y) << c.time;
        EXPECT_FLOAT_EQ(Position().z, c.z) << c.time;
        EXPECT_EQ(object.worldTransform.flags.hasTranslation, 1);
    }
}

TEST_F(TransformKeysTest, TimeWarpOfSlopeTwoDoublesTheKeyTime) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().Size(32).Flags(0x0009).Vectors({{0, 0, 0}}).Warp(1, {2.0f}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{8, 0, 0}}));
    ChannelSet& set = Set(writer);
    const KeyRecord& key = set.channels[0].keys[0];
    EXPECT_FLOAT_EQ(WarpKeyTime(key, 0x0009, 0.25f), 0.5f);
    Current(set, 0.25);
    EvaluateTransformKey(key);
    EXPECT_FLOAT_EQ(Position().x, 4.0f);

    // Two segments: slope 1 up to 0.5, then slope 3.
    ChannelSetWriter twoSegments;
    twoSegments.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().Size(64).Flags(0x0009).Vectors({{0, 0, 0}}).Warp(2, {1.0f, 0.5f, 3.0f}));
    const KeyRecord& two = Set(twoSegments).channels[0].keys[0];
    EXPECT_FLOAT_EQ(WarpKeyTime(two, 0x0009, 0.75f), 0.5f + 0.75f);
}

TEST_F(TransformKeysTest, KeyBeforeAnEventKeyOrWithoutDurationIsNotInterpolated) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{1, 1, 1}}))
        .Key(60, 0x1000)
        .Key(0, TransformKind)
        .Record(Rec().Vectors({{2, 2, 2}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{9, 9, 9}}));
    ChannelSet& set = Set(writer);
    object.worldTransform.matrix.SetTranslation({5, 5, 5});
    Current(set, 0.5);
    EvaluateTransformKey(set.channels[0].keys[0]);
    EXPECT_EQ(Position().x, 5.0f);

    Context().channelState->keyIndex = 2;
    EvaluateTransformKey(set.channels[0].keys[2]);
    EXPECT_EQ(Position().x, 2.0f);
}

TEST_F(TransformKeysTest, RotationsBlendOnTheShortArc) {
    ChannelSetWriter writer; // rotations as the first game stores them: four i16 / 32768
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().RotationI16({0, 0, 0, 32767}))
        .Key(60, TransformKind)
        .Record(Rec().RotationI16({0, 0, -23170, -23170})); // 90 degrees about z, negated
    ChannelSet& set = Set(writer, 0);
    Current(set, 0.5);
    EvaluateTransformKey(set.channels[0].keys[0]);
    const auto& m = object.worldTransform.matrix.m;
    // Half way: 45 degrees about z.
    EXPECT_NEAR(m[0][0], std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(m[0][1], std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(m[2][2], 1.0f, 1e-4f);
    EXPECT_EQ(object.worldTransform.flags.hasRotation, 1);
}

TEST_F(TransformKeysTest, MirroredRotationNegatesYAndZ) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().RotationI16({0, 0, 23170, 23170})) // 90 degrees about z
        .Key(60, TransformKind | 0x0020)
        .Link(0, 0);
    ChannelSet& set = Set(writer, 0);
    ResolveLinkedKeys(&set);
    Current(set, 0.0);
    Engine::World::TransformValue out;
    ApplyKeyRotation(out, set.channels[0].keys[1], false);
    EXPECT_NEAR(out.matrix.m[0][0], 0.0f, 1e-4f);
    EXPECT_NEAR(out.matrix.m[0][1], -1.0f, 1e-4f); // -90 degrees about z
    ApplyKeyRotation(out, set.channels[0].keys[0], false);
    EXPECT_NEAR(out.matrix.m[0][1], 1.0f, 1e-4f);
}

TEST_F(TransformKeysTest, PartsTheFlagsAnnounceButTheRecordLacksReadAsAbsent) {
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TransformKind)
        .Record(Rec().RotationI16({0, 0, 0, 32767}))
        .Key(60, TransformKind)
        .Record(Rec().Size(32).Flags(0x0009).Vectors({{1, 2, 3}}).Warp(1, {2.0f}));
    ChannelSet& set = Set(writer, 0);
    KeyRecord& rotation = set.channels[0].keys[0];
    KeyRecord& warped = set.channels[0].keys[1];
    ASSERT_EQ(rotation.recordLength, 12u);
    ASSERT_TRUE(ReadKeyRotation(rotation, 0x1010).has_value());
    // As four floats, or behind an announced transform block, the slot lies past the record.
    EXPECT_FALSE(ReadKeyRotation(rotation, 0x0010).has_value());
    EXPECT_FALSE(ReadKeyRotation(rotation, 0x1014).has_value());
    rotation.recordLength = 11;
    EXPECT_FALSE(ReadKeyRotation(rotation, 0x1010).has_value());

    warped.recordLength = 20; // the warp's slope is cut off
    EXPECT_EQ(WarpKeyTime(warped, 0x0009, 0.25f), 0.25f);
    warped.recordLength = 8;
    EXPECT_FALSE(KeyFirstVector(warped, 0x0001).has_value());
}

} // namespace
