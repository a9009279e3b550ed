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

// The inline evaluation of a key that holds one point, worked by hand: from (2, 4, -8) toward (6, 0, 0) over
// a key of one second. Every other record, a mirrored key and a next key it cannot read decline, writing
// nothing, for EvaluateBoneKey to take.
TEST_F(TransformKeysTest, PointKeysMoveOnTheLineAndOtherKeysAreLeftToTheGeneralPath) {
    constexpr std::uint32_t Mirrored = 0x0020;
    constexpr std::uint32_t NoInterpolation = 0x0800;
    ChannelSetWriter writer;
    writer.Channel(0x0001, 3)
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{2, 4, -8}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{6, 0, 0}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{2, 4, -8}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{2, 4, -8}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{6, 0, 0}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{2, 4, -8}, {1, 1, 1}}))
        .Key(60, TransformKind)
        .Record(Rec().Vectors({{6, 0, 0}}));
    ChannelSet& set = Set(writer);
    Channel& channel = set.channels[0];
    std::vector<KeyRecord>& k = channel.keys;
    // A rotation record (the first game's form: the later ones keep such a channel under shared flags).
    ChannelSetWriter rotations;
    rotations.Channel(0x0001, 3).Key(60, TransformKind).Record(Rec().RotationI16({0, 0, 0, 32767}));
    ChannelSet& rotationSet = Set(rotations, 0);
    const KeyRecord& rotation = rotationSet.channels[0].keys[0];
    ASSERT_EQ(RecordFlagsInForce(&rotationSet.channels[0], rotation), 0x1010);
    k[2].duration = 0;
    k[3].flags |= NoInterpolation;
    k[4].flags |= Mirrored;
    k[6].flags = 0x1000; // an event key
    ASSERT_EQ(RecordFlagsInForce(&channel, k[0]), 1);
    ASSERT_EQ(RecordFlagsInForce(&channel, k[5]), 2);
    const struct {
        const KeyRecord* key;
        const KeyRecord* next;
        double time;
        bool evaluated;
        float x, y, z;
    } cases[] = {
        {&k[0], &k[1], 0.25, true, 3, 3, -6},     // 0.75 of the start and 0.25 of the end
        {&k[0], &k[1], 1.0, true, 6, 0, 0},       // at the key's end: the next point
        {&k[0], nullptr, 0.25, true, 2, 4, -8},   // no next key: the start
        {&k[2], &k[1], 0.25, true, 2, 4, -8},     // a key without duration: the start
        {&k[3], &k[1], 0.25, true, 2, 4, -8},     // a key that does not interpolate: the start
        {&k[4], &k[1], 0.25, false, 0, 0, 0},     // mirrored
        {&k[0], &k[4], 0.25, false, 0, 0, 0},     // toward a mirrored key
        {&k[5], &k[1], 0.25, false, 0, 0, 0},     // a curve with a control point
        {&k[0], &k[6], 0.25, false, 0, 0, 0},     // toward an event key
        {&rotation, &k[1], 0.25, false, 0, 0, 0}, // a rotation
    };
    for (std::size_t at = 0; at < std::size(cases); ++at) {
        const auto& c = cases[at];
        Engine::World::TransformValue out;
        out.matrix.m[0][1] = 0.5f;
        out.matrix.m[3][0] = 9.0f;
        out.matrix.m[3][1] = 9.0f;
        out.matrix.m[3][2] = 9.0f;
        EXPECT_EQ(EvaluatePointKey(out, channel, *c.key, c.next, c.time, KeySeconds(*c.key)), c.evaluated)
            << at;
        const Engine::Math::Vec3 expected =
            c.evaluated ? Engine::Math::Vec3{c.x, c.y, c.z} : Engine::Math::Vec3{9.0f, 9.0f, 9.0f};
        EXPECT_EQ(out.matrix.Translation().x, expected.x) << at;
        EXPECT_EQ(out.matrix.Translation().y, expected.y) << at;
        EXPECT_EQ(out.matrix.Translation().z, expected.z) << at;
        EXPECT_EQ(out.flags.hasTranslation, c.evaluated ? 1 : 0) << at;
        EXPECT_EQ(out.matrix.m[0][1], 0.5f) << at;
    }
}

} // namespace
