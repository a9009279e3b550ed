/*
 * Steps the channel sets that objects carry in their animation values record and checks what the
 * channels do to the object, to script locals and to their own states. The fixture enters an
 * object into a world, gives it a record and lets the AI reset build one state per channel; world
 * updates then advance those states. Some tests go round the update and call the value program
 * step, the single channel step or the record's creation and release directly. Those that set the
 * shared pass registers or stepping context put them back, since that state outlives the test's
 * objects.
 */
#include "animation/objects/ValueChannels.h"
#include "ai/MachineFixture.h"
#include "ai/instances/Instance.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/AnimationPass.h"
#include "animation/tracks/TrackState.h"
#include "core/Clock.h"
#include "support/ChannelSetWriter.h"
#include "support/ValueAnimationKit.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectReset.h"
#include "world/rewind/ValueRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;

constexpr std::uint32_t TurnKeyKind = 0x0080;
constexpr std::uint32_t CountKeyKind = 0x0040 | 0x0001; // one-shot: acts once per key reached

// A quarter turn about y, keyed over one second (first-game rotations: four i16 over 32768).
ChannelSetWriter QuarterTurnChannels() {
    // 32767 / 32768 is about 1 and 23170 / 32768 about 0.7071, so the keys are the quaternions (0,
    // 0, 0, 1) and (0, 0.7071, 0, 0.7071). The second has a half angle of 45 degrees, which makes
    // a turn of 90.
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(60, TurnKeyKind)
        .Record(Rec().RotationI16({0, 0, 0, 32767}))
        .Key(60, TurnKeyKind)
        .Record(Rec().RotationI16({0, 23170, 0, 23170}));
    return writer;
}

// The angle about y of the object's world rotation, in degrees.
float DegreesTurnedAboutY(const GameObject& object) {
    // The absolute value drops the sign of the turn, so the result lies between 0 and 180 degrees
    // and does not tell which way the object went.
    const auto& m = object.worldTransform.matrix.m;
    return std::atan2(std::fabs(m[0][2]), m[0][0]) * 180.0f / std::numbers::pi_v<float>;
}

// Objects with flag 0x2000000 in a first-game world whose update runs on the script machine.
class ValueChannelsTest : public Karnwick::Testing::MachineTest {
protected:
    // An active object of the world whose animation values record plays the set, its channel states made
    // by the AI reset as the object's initialisation does.
    GameObject& Valued(const ChannelSetWriter& writer) {
        GameObject& object = world.Object(Flags::Hierarchy | Flags::AnimationValues).Enter();
        object.state.active = 1;
        object.animation.aiEnabled = 1;
        // The record has to be in place before the reset, because the reset builds the channel
        // states from the record's set.
        values.GiveRecord(object, writer);
        Engine::AI::ResetObjectAIAndAnimation(&object);
        return object;
    }

    // Runs the given number of world updates of that many seconds each: (0.25, 6) advances the
    // channels by 1.5 s.
    void Update(float seconds, int steps) { values.Update(world.World(), seconds, steps); }

    WorldBuilder world{0};
    Karnwick::Testing::ValueAnimationKit values;
};

TEST_F(ValueChannelsTest, TheWorldUpdateTurnsTheObjectAlongItsRotationKeys) {
    GameObject& object = Valued(QuarterTurnChannels());
    ASSERT_EQ(object.animationValues->channelStates.size(), 1u);
    // Rotations blend by normalised linear interpolation: a quarter of the way is not quite 22.5 degrees.
    auto blended = [](float t) {
        // With t = 0.25 the blend has y = 0.177 and w = 0.75 + 0.177 = 0.927, and twice the arc
        // tangent of their ratio is about 21.6 degrees. At t = 0.5 it is exactly 45.
        const float s = std::sqrt(0.5f);
        return 2.0f * std::atan2(t * s, 1.0f - t + t * s) * 180.0f / std::numbers::pi_v<float>;
    };
    // The updates add up, so each pass checks the pose one quarter second after the last.
    for (const float t : {0.25f, 0.5f, 0.75f}) {
        const float degrees = blended(t);
        Update(0.25f, 1);
        EXPECT_NEAR(DegreesTurnedAboutY(object), degrees, 0.05f);
        EXPECT_NEAR(object.worldTransform.matrix.m[1][1], 1.0f, 1e-4f) << "the turn is about y";
        EXPECT_EQ(object.worldTransform.flags.hasRotation, 1);
    }
    EXPECT_EQ(object.animation.trackState, nullptr) << "no single animation was made for it";
}

TEST_F(ValueChannelsTest, AValueProgramRunsOnceForEveryKeyReached) {
    // Two half-second program keys on a looping channel, each adding one to local 0.
    ChannelSetWriter writer;
    writer.Channel(0x0003)
        .Key(30, CountKeyKind)
        .Program("local int 0\n op inc\n")
        .Key(30, CountKeyKind)
        .Program("local int 0\n op inc\n");
    Valued(writer);
    auto runs = [] {
        std::int32_t count;
        // Reads local 0 where the machine's locals base stands after the update. Copying the bytes
        // avoids reading the arena through a pointer of another type.
        std::memcpy(&count, Engine::AI::LocalsArena + Engine::AI::Regs.localsBase, sizeof count);
        return count;
    };
    // Steps of 0.15 s reach key 1 at 0.6 s and key 0 again at 1.05 s.
    const std::int32_t expected[] = {1, 1, 1, 2, 2, 2, 3};
    // Key 0 counts as reached on the first step, hence the leading 1. The repeated numbers are
    // steps that stay within a key, where its program must not run again.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        Update(0.15f, 1);
        EXPECT_EQ(runs(), expected[i]) << "after step " << i + 1;
    }
}

TEST_F(ValueChannelsTest, OnlyObjectsTheUpdateSelectsStep) {
    const struct {
        const char* name;
        std::function<void(GameObject&)> arrange;
        bool turns;
    } cases[] = {
        {"runs only in view and is not in view", [](GameObject& o) { o.behaviour.settings[0] = 1; }, false},
        {"runs only in view and is in view",
         [](GameObject& o) {
             o.behaviour.settings[0] = 1;
             o.bytes.projectedSize = 12;
         },
         true},
        {"out of view without the byte", [](GameObject&) {}, true},
        {"AI disabled", [](GameObject& o) { o.animation.aiEnabled = 0; }, false},
        {"inactive", [](GameObject& o) { o.state.active = 0; }, false},
        {"removed", [](GameObject& o) { o.state.removed = 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case enters a new object into the same world, and nothing here takes the earlier
        // ones out, so the checks read only this case's object.
        GameObject& object = Valued(QuarterTurnChannels());
        object.bytes.projectedSize = 0;
        // Has to follow Valued and the clearing of the projected size, since both write fields
        // that the cases change.
        c.arrange(object);
        Update(0.25f, 2);
        // Two steps of 0.25 s end halfway between the keys, where the blended rotation is exactly
        // half of the 90 degrees.
        EXPECT_NEAR(DegreesTurnedAboutY(object), c.turns ? 45.0f : 0.0f, 0.05f);
        // The state's time shows that a refused object was not stepped at all, which an unchanged
        // rotation alone would not prove.
        const Animation::ChannelState& state = object.animationValues->channelStates[0];
        EXPECT_NEAR(state.time, c.turns ? 0.5 : 0.0, 1e-6);
    }
}

TEST_F(ValueChannelsTest, AnObjectResetRewindsTheRecordAndAnAiResetMakesItsStatesAnew) {
    GameObject& object = Valued(QuarterTurnChannels());
    // 1.5 s is past the first key's one second, so the channel stands on key 1.
    Update(0.25f, 6);
    Animation::ChannelState& state = object.animationValues->channelStates[0];
    EXPECT_EQ(state.keyIndex, 1);
    // A value the reset would not produce by itself, so a kept selector can be told from one that
    // was made anew.
    state.selector = 0x00020001;

    // Resetting the object to its starting state rewinds the channels and keeps the selector.
    ASSERT_TRUE(Engine::World::ResetObjectState(&object, true));
    EXPECT_EQ(state.keyIndex, 0);
    EXPECT_EQ(state.time, 0.0);
    EXPECT_EQ(state.selector, 0x00020001u);
    Update(0.25f, 6);
    ASSERT_EQ(state.keyIndex, 1);

    Engine::AI::ResetObjectAIAndAnimation(&object);
    // From here the states are read through the vector again: the AI reset rebuilds its elements,
    // and the reference taken above may no longer be valid.
    ASSERT_EQ(object.animationValues->channelStates.size(), 1u);
    EXPECT_EQ(object.animationValues->channelStates[0].keyIndex, 0);
    EXPECT_EQ(object.animationValues->channelStates[0].time, 0.0);
    EXPECT_EQ(object.animationValues->channelStates[0].flags, Animation::ChannelStateFlags::Active);
    EXPECT_EQ(object.animationValues->channelStates[0].selector, 0u) << "the states are made anew";
}

TEST_F(ValueChannelsTest, RunValueProgramsStepsNothingOutsideThePassOrForALostObject) {
    GameObject& object = Valued(QuarterTurnChannels());
    // No world update runs in this test, so the step time has to be written to the clock by hand.
    Engine::Core::Clock::Data().gameFrameDelta = 0.25f;
    Animation::PassRegisters& registers = Animation::Registers();
    // The current object is set while the running flag stays clear, so that only the flag can hold
    // the step back; the next call swaps the two conditions.
    registers.currentObject = &object;
    Animation::RunValuePrograms(object.animationValues, nullptr);
    EXPECT_EQ(object.animationValues->channelStates[0].time, 0.0) << "the running flag is clear";

    registers.running = true;
    registers.currentObject = nullptr;
    Animation::RunValuePrograms(object.animationValues, nullptr);
    EXPECT_EQ(object.animationValues->channelStates[0].time, 0.0) << "no current object";

    registers.currentObject = &object;
    Animation::RunValuePrograms(object.animationValues, nullptr);
    EXPECT_NEAR(object.animationValues->channelStates[0].time, 0.25, 1e-6);
    EXPECT_EQ(Animation::Context().animatedObject, nullptr) << "the stepping context is put back";
    EXPECT_EQ(Animation::Context().deferral, 0);
    // The registers are shared, and leaving them set would make later tests look as if they ran
    // inside a pass with this object.
    registers = {};
}

TEST_F(ValueChannelsTest, ASyncKeyOfTheValueChannelsPlacesThoseChannels) {
    // Channel 0 syncs to the key labelled 0x2000, 45 frames in; channel 1 has a boundary there.
    ChannelSetWriter writer;
    // Key 2 starts after 15 + 30 = 45 frames here and after 30 + 15 = 45 on the other channel, so
    // one sync time lands both on the start of a key.
    writer.Channel(0x0001).Key(15, 0x2400).Key(30, 0).Key(60, 0x2000);
    writer.Channel(0x0001).Key(30, 0).Key(15, 0).Key(60, 0);
    GameObject& object = Valued(writer);
    // 0.1 s is 6 frames, well within the first key of both channels, so only the sync can bring
    // them to key 2.
    Update(0.1f, 1);
    // Both land on key 2 and, the loop started again, step on by the step time.
    const std::vector<Animation::ChannelState>& states = object.animationValues->channelStates;
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_EQ(states[j].keyIndex, 2) << j;
        EXPECT_NEAR(states[j].time, 0.1, 1e-6) << j;
    }
}

TEST_F(ValueChannelsTest, ARecordedSnapshotKeyPutsTheRecordsChannelStatesBack) {
    ChannelSetWriter writer = QuarterTurnChannels();
    writer.Channel(0x0001).Key(60, CountKeyKind).Program("int 1\n");
    GameObject& object = Valued(writer);
    Update(0.25f, 5); // channel 0 on key 1 at 0.25 s
    Engine::World::Rewind::ValueRecord record;
    Engine::World::Rewind::SnapshotEntry entry;
    ASSERT_TRUE(Engine::World::Rewind::CaptureObject(record, entry, 0, &object, nullptr, 0.0f));
    std::vector<Animation::ChannelState>& states = object.animationValues->channelStates;
    // A copy is needed because the reset below rewrites the very vector that states refers to.
    const std::vector<Animation::ChannelState> captured = states;
    Engine::AI::ResetObjectAIAndAnimation(&object);
    ASSERT_EQ(states[0].keyIndex, 0);

    // The recorder's ring replays the capture as a snapshot key while its playback has started.
    Animation::Channel ring;
    ring.keys.emplace_back(0, 0x0100);
    ring.keys[0].Snapshot().shared[Animation::KeyRecord::ChannelStatesPart] =
        record.Part(Animation::KeyRecord::ChannelStatesPart);
    ring.keyCount = 1;
    Animation::ChannelState ringState;
    // Raised only around this one step, because the context is shared with everything that steps
    // channels afterwards.
    Animation::Context().rewindEvents = true;
    Animation::StepSingleChannel(&object, nullptr, ringState, ring, 0);
    Animation::Context().rewindEvents = false;
    ASSERT_EQ(states.size(), captured.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].keyIndex, captured[i].keyIndex) << i;
        EXPECT_NEAR(states[i].time, captured[i].time, 1e-6) << i;
        EXPECT_EQ(states[i].flags, captured[i].flags) << i;
    }
    // Key 1 differs from the key 0 the reset left behind, which shows that the states were
    // restored and not merely equal from the start.
    EXPECT_EQ(states[0].keyIndex, 1);
}

TEST_F(ValueChannelsTest, AnObjectGainingTheFlagGetsAnEmptyRecordThatItsLossGivesBack) {
    const std::size_t states = Animation::RegisteredTrackStateCount();
    Animation::TrackState* record = Animation::CreateModelInstanceState();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->set, nullptr);
    EXPECT_TRUE(record->set->channels.empty());
    EXPECT_EQ(record->set->referenceCount, 1u);
    EXPECT_EQ(Animation::RegisteredTrackStateCount(), states + 1);

    GameObject holder;
    holder.animationValues = record;
    Animation::ResetValueChannels(record);
    EXPECT_TRUE(record->channelStates.empty()) << "an empty set makes no states";
    // Releasing through the object clears its pointer and takes the record off the register, so
    // the count returns to where it began.
    Animation::ReleaseObjectAnimationValues(&holder);
    EXPECT_EQ(holder.animationValues, nullptr);
    EXPECT_EQ(Animation::RegisteredTrackStateCount(), states);
}

} // namespace
