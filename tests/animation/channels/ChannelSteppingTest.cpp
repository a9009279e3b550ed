/*
 * Drives StepChannel over small channels and checks where each step leaves the channel: key index,
 * time within the key, state flags and unused time. Durations are in frames at 60 per second, so
 * 30 frames last 0.5 s. A test builds a set, binds it to a track state and makes that state
 * current before stepping, because the step works on the shared context. Jump, sync and capture
 * keys are covered as well, and SyncPosition is checked separately without any context.
 */
#include "animation/channels/ChannelStepping.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using ChannelSteppingTest = Karnwick::Testing::AnimationSteppingTest;

class Steps : public ChannelSteppingTest {
protected:
    // A one-channel state over keys of no kind with these durations; the channel keeps `channelFlags`.
    ChannelState& Plain(std::initializer_list<std::uint16_t> durations, std::uint16_t channelFlags = 0x0001) {
        ChannelSetWriter writer;
        auto& channel = writer.Channel(0x0001);
        for (std::uint16_t d : durations)
            channel.Key(d, 0);
        ChannelSet& set = Set(writer);
        TrackState& state = State(set);
        // Assigned after State() has bound the set, so the step sees exactly the flags the test
        // asked for.
        set.channels[0].flags = channelFlags;
        MakeCurrent(state, 0);
        return state.channelStates[0];
    }
    // Needs a current state, since the channel and its state come from the context. The value −99
    // is one that no test expects, so a step that fails to write the leftover time is noticed.
    int Step(float seconds, float& leftover) {
        step = seconds;
        leftover = -99.0f;
        return StepChannel(*Context().channel, *Context().channelState, true, &leftover);
    }
};

// A key's end belongs to that key: time may equal the duration, 30 frames or 0.5 s. The next step
// of 0.125 s crosses into key 1 and spends all its time there.
TEST_F(Steps, StepReachingAKeysEndExactlyStaysOnThatKey) {
    ChannelState& state = Plain({30, 30});
    float leftover;
    EXPECT_EQ(Step(0.5f, leftover), 0);
    EXPECT_EQ(state.keyIndex, 0);
    EXPECT_EQ(state.time, 0.5);
    EXPECT_EQ(leftover, 0.0f);
    Step(0.125f, leftover);
    EXPECT_EQ(state.keyIndex, 1);
    EXPECT_EQ(state.time, 0.125);
}

TEST_F(Steps, BackwardStepClampsAtTheStartOfANonLoopingChannel) {
    ChannelState& state = Plain({30, 30});
    state.time = 0.125;
    float leftover;
    EXPECT_EQ(Step(-0.5f, leftover), 0);
    EXPECT_EQ(state.keyIndex, 0);
    EXPECT_EQ(state.time, 0.0);
    // The step could use 0.125 s of the 0.5 s before reaching the start, so −0.375 s is handed
    // back with its sign.
    EXPECT_FLOAT_EQ(leftover, -0.375f);
}

// The two keys last 1.0 s together and the step is 1.25 s. Without the loop bit 0x0002 the channel
// rests at the end of key 1; with it, the remaining 0.25 s runs in key 0. Bit 0x0004 also clears
// Active. Done is set in all three cases, looping included.
TEST_F(Steps, ForwardStepPastTheEnd) {
    const struct {
        const char* name;
        std::uint16_t channelFlags;
        std::uint16_t keyIndex;
        double time;
        std::uint16_t stateFlags;
    } cases[] = {
        {"stays at the end", 0x0001, 1, 0.5, ChannelStateFlags::Active | ChannelStateFlags::Done},
        {"holds and deactivates", 0x0005, 1, 0.5, ChannelStateFlags::Done},
        {"loops", 0x0003, 0, 0.25, ChannelStateFlags::Active | ChannelStateFlags::Done},
    };
    for (const auto& c : cases) {
        ChannelState& state = Plain({30, 30}, c.channelFlags);
        float leftover;
        Step(1.25f, leftover);
        EXPECT_EQ(state.keyIndex, c.keyIndex) << c.name;
        EXPECT_DOUBLE_EQ(state.time, c.time) << c.name;
        EXPECT_EQ(state.flags, c.stateFlags) << c.name;
    }
}

// A looping channel left at the end it reported (the sequence repeats the entry) starts its next cycle
// at the beginning, so the repeat plays in full; one key or several.
TEST_F(Steps, ALoopingChannelLeftAtItsReportedEndStartsTheNextCycleAtTheBeginning) {
    // Both lists end with a 30-frame key, so 0.5 s is the end of the last key in each. The step of
    // 0.125 s is shorter than either first key, so the result must lie in key 0.
    for (const std::initializer_list<std::uint16_t> durations :
         {std::initializer_list<std::uint16_t>{30}, std::initializer_list<std::uint16_t>{15, 30}}) {
        ChannelState& state = Plain(durations, 0x0003);
        state.keyIndex = static_cast<std::uint16_t>(durations.size() - 1);
        state.time = 0.5; // the end of the last key
        float leftover;
        EXPECT_EQ(Step(0.125f, leftover), 0) << durations.size();
        EXPECT_EQ(state.keyIndex, 0) << durations.size();
        EXPECT_DOUBLE_EQ(state.time, 0.125) << durations.size();
        EXPECT_EQ(leftover, 0.0f) << durations.size();
    }
}

// A step that finds no key to spend its time on has to stop and return all of it, here 0.5 s. If
// that rule is broken, the test hangs instead of reporting a failed check.
TEST_F(Steps, KeysThatTakeNoTimeEndTheStepInsteadOfCyclingForEver) {
    // Zero durations on a looping channel, and a jump back and forth between zero-length keys.
    ChannelState& zeros = Plain({0, 0, 0}, 0x0003);
    float leftover;
    Step(0.5f, leftover);
    EXPECT_LT(zeros.keyIndex, 3);
    EXPECT_FLOAT_EQ(leftover, 0.5f);

    ChannelSetWriter writer;
    // Bit 0x0200 makes the first key a jump, and its label 0x2000 is carried by the second key.
    // Neither key lasts any time.
    writer.Channel(0x0001).Key(0, 0x2200).Key(0, 0x2000);
    ChannelSet& set = Set(writer);
    TrackState& state = State(set);
    MakeCurrent(state, 0);
    Step(0.5f, leftover);
    EXPECT_FLOAT_EQ(leftover, 0.5f);
}

TEST_F(Steps, JumpKeyGoesToTheFirstKeyWithItsLabelAndAnUnknownLabelIsOnlyMarkedDone) {
    ChannelSetWriter writer;
    // The first key lasts 6 frames, or 0.1 s, and jumps to label 0x4000. Keys 1 and 2 are skipped,
    // key 2 because its label is 0x2000, and the remaining 0.15 s of the step runs in key 3.
    writer.Channel(0x0001).Key(6, 0x4200).Key(60, 0).Key(60, 0x2000).Key(60, 0x4000);
    ChannelSet& set = Set(writer);
    TrackState& state = State(set);
    set.channels[0].flags = 0x0001;
    MakeCurrent(state, 0);
    ChannelState& channel = state.channelStates[0];
    float leftover;
    Step(0.25f, leftover);
    EXPECT_EQ(channel.keyIndex, 3);
    EXPECT_FLOAT_EQ(static_cast<float>(channel.time), 0.15f);

    // Clears the position and flags left by the first step, so that Done below can come only from
    // the second one.
    channel = {};
    set.channels[0].keys[0].flags = 0x6200; // label 0x6000: no key carries it
    // The step covers half of the key's 0.1 s, so Done appears before the key has run out.
    Step(0.05f, leftover);
    EXPECT_EQ(channel.keyIndex, 0);
    EXPECT_EQ(channel.flags & ChannelStateFlags::Done, ChannelStateFlags::Done);
}

TEST_F(Steps, SyncKeyPlacesEveryChannelOfTheObjectsTrackStateAndRestartsTheLoop) {
    // Channel 0 syncs to the key labelled 0x2000, 45 frames in; channel 1 has a boundary there.
    ChannelSetWriter writer;
    // Bit 0x0400 marks the sync key. Its target lies 15 + 30 = 45 frames in, and channel 1 reaches
    // the same point after 30 + 15.
    writer.Channel(0x0001).Key(15, 0x2400).Key(30, 0).Key(60, 0x2000);
    writer.Channel(0x0001).Key(30, 0).Key(15, 0).Key(60, 0);
    ChannelSet& set = Set(writer);
    TrackState& state = State(set);
    vur::ziz::GameObject object;
    // The sync key reaches the other channels through the animated object, so the object must
    // refer to this track state.
    object.animation.trackState = &state;
    Context().animatedObject = &object;
    MakeCurrent(state, 0);
    state.channelStates[1].flags |= ChannelStateFlags::Done;
    float leftover;
    EXPECT_EQ(Step(0.1f, leftover), 0);
    // The step asks for the loop to start over and leaves both channels exactly at the sync point,
    // with none of the 0.1 s applied.
    EXPECT_NE(Context().restartRequest, 0.0f);
    EXPECT_EQ(state.channelStates[0].keyIndex, 2);
    EXPECT_EQ(state.channelStates[0].time, 0.0);
    EXPECT_EQ(state.channelStates[1].keyIndex, 2); // the end of key 1 starts key 2
    EXPECT_EQ(state.channelStates[1].time, 0.0);
    EXPECT_EQ(state.channelStates[1].flags & ChannelStateFlags::Done, 0);
}

TEST_F(Steps, CaptureKeyCopiesTheTargetsTransformUnlessTheSetOrTheDoneBitSaysNo) {
    const struct {
        const char* name;
        std::uint16_t setFlags;
        std::uint16_t stateFlags;
        bool withTarget;
        bool captured;
    } cases[] = {
        {"into the object's own offset", 0, 0, false, true},
        {"into the transform target", 0, 0, true, true},
        {"set without capture", SetFlags::NoCapture, 0, false, false},
        {"key already done", 0, ChannelStateFlags::Done, false, false},
    };
    for (const auto& c : cases) {
        ChannelState& state = Plain({30, 30}); // binding marks the first key as a capture key
        // Set after Plain, which makes a new set current for each case.
        Context().channelSet->flags = c.setFlags;
        state.flags |= c.stateFlags;
        vur::ziz::GameObject object;
        object.worldTransform.matrix.SetTranslation({1, 2, 3});
        Context().animatedObject = Context().currentObject = &object;
        Engine::World::TransformValue target = Engine::World::TransformValue::Zero();
        Context().transformTarget = c.withTarget ? &target : nullptr;
        float leftover;
        Step(0.1f, leftover);
        // Without a transform target the copy goes into the object's attachmentOffset and
        // FollowsOffset is raised; with one, the object's flag stays clear. The y value 2 serves
        // as the mark that a copy took place.
        const Engine::World::TransformValue& copy = c.withTarget ? target : object.attachmentOffset;
        EXPECT_EQ(copy.matrix.Translation().y == 2.0f, c.captured) << c.name;
        EXPECT_EQ((object.flagWord & vur::ziz::ObjectFlags::FollowsOffset) != 0, c.captured && !c.withTarget)
            << c.name;
        // The object and the target live for one pass of the loop while the context outlives it,
        // so the pointers are cleared before they dangle.
        Context().currentObject = Context().animatedObject = nullptr;
        Context().transformTarget = nullptr;
    }
}

// Stepping leaves a channel on the key whose end it reaches, but synchronising starts the next key
// instead: 0.5 s gives key 1 at time 0. A position just short of a boundary is moved onto it. Past
// the last key there is nothing to start, so 9 s gives the end of key 2.
TEST(SyncPositionTest, PositionWithinAFrameOfAKeysEndStartsTheNextKey) {
    Channel channel;
    channel.keys.resize(3);
    channel.keyCount = 3;
    channel.keys[0].duration = 30;
    channel.keys[1].duration = 30;
    channel.keys[2].duration = 30;
    const struct {
        float seconds;
        std::uint16_t keyIndex;
        double time;
    } cases[] = {
        {0.25f, 0, 0.25}, {1.0f - 1.0f / 120.0f, 2, 0.0}, // half a frame before the boundary
        {0.5f, 1, 0.0},   {0.75f, 1, 0.25},
        {9.0f, 2, 0.5}, // past the last key
    };
    for (const auto& c : cases) {
        const ChannelPosition position = SyncPosition(channel, c.seconds);
        EXPECT_EQ(position.keyIndex, c.keyIndex) << c.seconds;
        EXPECT_NEAR(position.time, c.time, 1e-6) << c.seconds;
    }
}

} // namespace
