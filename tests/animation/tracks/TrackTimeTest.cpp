/*
 * Checks how times, rates and weights are set on track states, singly and as a group on the main
 * layer. Seeking walks the keys of a channel without letting them act. In a group the states are
 * tied together: a time is passed on as a fraction of length, a changed weight rebalances the
 * others, and rates are chosen so that cycles finish together. Renewing a state and the easing
 * curve are covered at the end.
 */
#include "animation/tracks/TrackTime.h"
#include "animation/LayerFixture.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/sets/SetPlayback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::TimedChannels;

// Group binds several channel sets at once and Main reaches the resulting states by slot. Main
// dereferences without a check, so the group must be bound first.
class TrackTimeTest : public Karnwick::Testing::AnimationLayerTest {
protected:
    // A group of eight on the main layer: slot j plays channels[j].
    void Group(const std::vector<ChannelSet*>& channels) {
        // The flag has to be set and the slots filled before the bind, which makes the states from
        // them. At least one channel set is needed, because the first one creates the entry.
        object.flagWord |= vur::ziz::ObjectFlags::LayeredTracks;
        AnimationSet& set = Set(255, {channels[0]});
        for (std::size_t j = 1; j < channels.size(); ++j)
            set.entries[0].channelSets[j] = channels[j];
        Play(set);
        ASSERT_TRUE(BindMainLayerToEntry(object, set.entries[0], false, false, false));
    }
    TrackState& Main(std::size_t i) { return *object.animation.playback.mainLayer.states[i]; }
};

TEST_F(TrackTimeTest, SetTimeWalksTheKeysAndRestsOnTheLastKeyPastTheEnd) {
    ChannelSet& channels = Channels(TimedChannels({30, 30}));
    TrackState& state = *(object.animation.trackState = CreateTrackStateForSet(&channels));
    // Two keys of 0.5 s each. A time on the boundary belongs to the next key, so 0.5 s is key 1 at
    // time 0. Beyond the end the state rests at the start of the last key, not at its end.
    const struct {
        float t;
        std::uint16_t key;
        double time;
    } cases[] = {{0.25f, 0, 0.25}, {0.5f, 1, 0.0}, {0.75f, 1, 0.25}, {3.0f, 1, 0.0}};
    for (const auto& c : cases) {
        // Seeking sets Done, so the flags are put back each time to show that this particular seek
        // set it.
        state.channelStates[0].flags = ChannelStateFlags::Active;
        TrackState::SetTime(&state, c.t);
        EXPECT_EQ(state.channelStates[0].keyIndex, c.key) << c.t;
        EXPECT_NEAR(state.channelStates[0].time, c.time, 1e-6) << c.t;
        EXPECT_TRUE(state.channelStates[0].flags & ChannelStateFlags::Done)
            << "keys reached by seeking do not act";
    }
    // Goes to the end of the last key, unlike a seek past the end, so the elapsed time is the full
    // 0.5 + 0.5 s.
    TrackState::SetToEnd(&state);
    EXPECT_EQ(state.channelStates[0].keyIndex, 1);
    EXPECT_FLOAT_EQ(TrackState::Elapsed(&state), 1.0f);
    EXPECT_FLOAT_EQ(TrackState::FirstChannelLength(&state), 1.0f);
    EXPECT_FLOAT_EQ(TrackState::FirstChannelLength(nullptr), 0.0f);
}

TEST_F(TrackTimeTest, LayerTimeKeepsEveryStateOfAGroupAtTheSameFraction) {
    ChannelSet& zero = Channels(TimedChannels({0}));
    ChannelSet& one = Channels(TimedChannels({60}));
    ChannelSet& two = Channels(TimedChannels({60, 60}));
    // 0.25 s of a 1 s state is a quarter, and a quarter of the 2 s state is 0.5 s. With a first
    // length of zero the 0.25 itself serves as the fraction, again giving 0.5 s. An infinite
    // fraction runs past the end and rests at the last key, which starts at 1 s.
    const struct {
        int game;
        ChannelSet* first;
        float expected; // state 1's elapsed time after seeking the layer to 0.25 s
    } cases[] = {
        {1, &one, 0.5f},
        {1, &zero, 0.5f}, // a first state without length hands the time on unchanged
        {0, &zero, 1.0f}, // the first game's infinite fraction: the last key at time 0
    };
    for (const auto& c : cases) {
        Game(c.game);
        Group({c.first, &two});
        SetLayerTime(object, 0, 0.25f);
        EXPECT_FLOAT_EQ(TrackState::Elapsed(&Main(1)), c.expected) << c.game;
        // The next case binds a new group on the same object, so the old states are freed first.
        for (TrackState*& state : object.animation.playback.mainLayer.states)
            DestroyTrackState(state);
    }
}

TEST_F(TrackTimeTest, StateWeightsAreNormalisedOnlyWhenTheyChange) {
    ChannelSet& one = Channels(TimedChannels({60}));
    ChannelSet& two = Channels(TimedChannels({120}));
    Group({&one, &two});
    SetStateWeight(object, 1, 0.25f);
    EXPECT_FLOAT_EQ(Main(0).weight, 0.75f);
    EXPECT_FALSE(Main(0).flags & TrackFlags::NotDominant);
    EXPECT_TRUE(Main(1).flags & TrackFlags::NotDominant);
    // Upsets the balance by hand. If the repeated call below normalised again, this would return
    // to 0.75.
    Main(0).weight = 0.9f;
    SetStateWeight(object, 1, 0.25f);
    EXPECT_FLOAT_EQ(Main(0).weight, 0.9f) << "the same weight changes nothing";
    SetStateWeight(object, 1, 0.75f);
    EXPECT_FLOAT_EQ(Main(0).weight, 0.25f);
    EXPECT_TRUE(Main(0).flags & TrackFlags::NotDominant) << "the heavier state dominates";
    EXPECT_FALSE(Main(1).flags & TrackFlags::NotDominant);
    // Both finish a cycle in the weighted mean of their lengths (105 frames) at the main rate of 60.
    EXPECT_FLOAT_EQ(Main(0).rate, 60.0f * 60.0f / 105.0f);
    EXPECT_FLOAT_EQ(Main(1).rate, 120.0f * 60.0f / 105.0f);
}

TEST_F(TrackTimeTest, LayerRateOfZeroOrWithoutWeightedLengthStopsTheGroup) {
    ChannelSet& one = Channels(TimedChannels({60}));
    Group({&one, &one});
    DistributeLayerRate(object.animation.playback.mainLayer.states, 0.0f);
    EXPECT_EQ(Main(0).rate, 0.0f);
    EXPECT_EQ(Main(1).rate, 0.0f);
    // With no weight on any length the mean is zero, and dividing by it would give infinite rates;
    // the group is stopped instead.
    Main(0).weight = 0.0f;
    Main(1).weight = 0.0f;
    DistributeLayerRate(object.animation.playback.mainLayer.states, 60.0f);
    EXPECT_EQ(Main(0).rate, 0.0f);
    EXPECT_EQ(Main(1).rate, 0.0f);
    EXPECT_EQ(Main(2).rate, 0.0f);

    SetLayerRate(object, 0, 30.0f);
    EXPECT_EQ(object.animation.playback.mainLayer.rate, 30.0f);
    SetLayerRate(object, 1, 30.0f); // no cross-fade layer: nothing
}

TEST_F(TrackTimeTest, RenewingAStateMakesItNewInPlaceUnlessAPassIsStepping) {
    ChannelSet& one = Channels(TimedChannels({30, 30}));
    ChannelSet& two = Channels(TimedChannels({60}));
    // A reference to the object's own pointer, because a renewal may replace the record and must
    // update that pointer.
    TrackState*& state = object.animation.trackState;
    state = CreateTrackStateForSet(&one);
    state->weight = 0.5f;
    state->channelStates[0].keyIndex = 1;
    const TrackState* address = state;
    const std::uint64_t id = state->id;
    const std::size_t count = RegisteredTrackStateCount();
    RenewTrackState(state, &two);
    EXPECT_EQ(state, address) << "the record is kept";
    // The address stays but the id grows, so anything that remembers the old id can tell that this
    // is a different state.
    EXPECT_GT(state->id, id);
    EXPECT_EQ(state->set, &two);
    EXPECT_EQ(state->length, 60);
    EXPECT_EQ(state->weight, 0.0f);
    ASSERT_EQ(state->channelStates.size(), 1u);
    EXPECT_EQ(state->channelStates[0].keyIndex, 0);
    EXPECT_EQ(RegisteredTrackStateCount(), count);
    {
        SteppingPass pass;
        // The old record is set aside and a new one takes its place; it is freed when the pass
        // ends, while the new state stays usable.
        RenewTrackState(state, &one);
        EXPECT_NE(state, address) << "a stepping pass may still use the old record";
        EXPECT_EQ(DeferredTrackStateCount(), 1u);
    }
    EXPECT_EQ(DeferredTrackStateCount(), 0u);
    EXPECT_EQ(state->set, &one);
}

TEST(ApplyEasingTest, EasesInOutOrBoth) {
    // Easing in gives f x f, so 0.5 becomes 0.25; easing out mirrors it to 0.75. With both, each
    // half has its own curve: 2 x 0.25 x 0.25 = 0.125 and 1 - 2 x 0.25 x 0.25 = 0.875. The value
    // 1.5 lies past the end and is returned unchanged.
    const struct {
        float f;
        bool in, out;
        float expected;
    } cases[] = {{0.25f, true, true, 0.125f}, {0.75f, true, true, 0.875f}, {1.5f, true, true, 1.5f},
                 {0.5f, true, false, 0.25f},  {0.5f, false, true, 0.75f},  {0.3f, false, false, 0.3f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(ApplyEasing(c.f, c.in, c.out), c.expected) << c.f << c.in << c.out;
}

} // namespace
