/*
 * Follows the life of a track state: binding it to a channel set, rewinding it, and destroying it
 * while channels are being stepped. Destruction takes effect at once for the caller and the
 * registry, but the record is held back until the outermost stepping pass ends. Recording sets
 * differ in carrying their own unregistered state, and their keys form rings that are read through
 * a selector.
 */
#include "animation/tracks/TrackState.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/EventKeys.h"
#include "animation/channels/RecordingChannelSet.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::ChannelSetWriter;
using TrackStateTest = Karnwick::Testing::AnimationSteppingTest;

TEST_F(TrackStateTest, BindingASetStartsEveryChannelAndSumsTheFirstChannelsFrames) {
    ChannelSetWriter writer;
    // 30 + 65535 + 11 = 65576, and less 65536 that leaves the expected length of 40.
    writer.Channel(0).Key(30, 0).Key(65535, 0).Key(11, 0); // the frame count wraps at 16 bits
    writer.Channel(0).Key(5, 0);
    ChannelSet& set = Set(writer);
    TrackState& state = State(set);
    ASSERT_EQ(state.channelStates.size(), 2u);
    EXPECT_EQ(state.length, 40);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(set.channels[i].flags & 3, 3);
        EXPECT_EQ(state.channelStates[i].flags, ChannelStateFlags::Active);
    }
    // The keys were written with flags of 0, so the bit comes from binding, which marks the first
    // key of the first channel but not that of the second.
    EXPECT_EQ(set.channels[0].keys[0].flags & KeyFlags::Capture, KeyFlags::Capture);
    EXPECT_EQ(set.channels[1].keys[0].flags & KeyFlags::Capture, 0);

    // Without a set there is still a registered record with the next id, just with no channels and
    // no length.
    TrackState* empty = CreateTrackStateForSet(nullptr);
    states.push_back(empty);
    EXPECT_TRUE(empty->channelStates.empty());
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->id, state.id + 1);
}

TEST_F(TrackStateTest, ResetRewindsChannelsAndKeepsSelectorsAndInactiveChannels) {
    ChannelSetWriter writer;
    writer.Channel(0).Key(30, 0).Key(30, 0);
    ChannelSet& set = Set(writer);
    TrackState& state = State(set);
    // With this bit cleared on the set's channel, the reset has no reason to make the channel
    // state active again.
    set.channels[0].flags &= static_cast<std::uint16_t>(~ChannelFlags::StartsActive);
    // In order: time, selector, key index and flags. The extra bit 0x0100 is there to show that a
    // reset drops the three named flags and leaves other bits alone.
    state.channelStates[0] = {0.25, 0x00020005, 1,
                              ChannelStateFlags::Active | ChannelStateFlags::Held | ChannelStateFlags::Done |
                                  0x0100};
    ResetChannelStates(&state);
    const ChannelState& channel = state.channelStates[0];
    EXPECT_EQ(channel.time, 0.0);
    EXPECT_EQ(channel.keyIndex, 0);
    EXPECT_EQ(channel.selector, 0x00020005u);
    EXPECT_EQ(channel.flags, 0x0100);
    ResetChannelStates(nullptr);
}

TEST_F(TrackStateTest, DestroyingDuringSteppingWaitsForTheOutermostPass) {
    TrackState* doomed = CreateTrackState();
    // Kept because the call clears the pointer it is given. The registry is asked about this
    // address without reading the record.
    TrackState* alias = doomed;
    {
        SteppingPass outer;
        {
            SteppingPass inner;
            DestroyTrackState(doomed);
            EXPECT_EQ(doomed, nullptr);
            EXPECT_FALSE(IsRegisteredTrackState(alias));
            EXPECT_EQ(DeferredTrackStateCount(), 1u);
        }
        // The end of the inner pass must not free the record, as the outer pass may still be using
        // it.
        EXPECT_EQ(DeferredTrackStateCount(), 1u);
    }
    EXPECT_EQ(DeferredTrackStateCount(), 0u);

    // A pointer the registry does not hold is left alone; only the caller's copy is cleared.
    TrackState outside;
    TrackState* pointer = &outside;
    DestroyTrackState(pointer);
    EXPECT_EQ(pointer, nullptr);
}

TEST_F(TrackStateTest, SteppingCounterComesDownWhenAnExceptionPasses) {
    TrackState* doomed = CreateTrackState();
    try {
        // Leaving the block by exception runs the pass's destructor, which lowers the counter and
        // lets the waiting record go. A counter left raised would hold back later records too.
        SteppingPass pass;
        DestroyTrackState(doomed);
        throw std::runtime_error("key failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(SteppingCount(), 0);
    EXPECT_EQ(DeferredTrackStateCount(), 0u);
}

TEST_F(TrackStateTest, RecordingSetHasRingsWithTheirKeyCountsAsSelectors) {
    ChannelSet* set = nullptr;
    // Two channels of 30 keys followed by one of 5, which gives the selectors 30, 30 and 5.
    CreateRecordingChannelSet(set, 2, 30, 1, 5);
    ASSERT_NE(set, nullptr);
    TrackState* embedded = RecordingTrackState(set);
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->set, set);
    // The state belongs to the set and goes with it, so it must not be passed to
    // DestroyTrackState.
    EXPECT_FALSE(IsRegisteredTrackState(embedded));
    EXPECT_EQ(set->referenceCount, 1u);
    EXPECT_EQ(set->loader, nullptr);
    ASSERT_EQ(set->channels.size(), 3u);
    const std::uint32_t selectors[] = {30, 30, 5};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(embedded->channelStates[i].selector, selectors[i]);
        EXPECT_EQ(set->channels[i].keys.size(), selectors[i]);
        EXPECT_EQ(set->channels[i].flags, ChannelFlags::Selector);
        EXPECT_EQ(set->channels[i].boneIndex, 0xFFFF);
    }
    ChannelSet::Destroy(set);

    ChannelSet* untouched = nullptr;
    try {
        // A channel count no memory could hold has to end in the error, with the caller's pointer
        // still null.
        CreateRecordingChannelSet(untouched, std::numeric_limits<std::size_t>::max(), 1, 1, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "There is not enough memory!");
    }
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(TrackStateTest, RingKeysAreTakenThroughTheSelector) {
    ChannelSet* set = nullptr;
    CreateRecordingChannelSet(set, 1, 4, 0, 0);
    TrackState& state = *RecordingTrackState(set);
    Channel& ring = set->channels[0];
    ring.keyCount = 4;
    for (std::uint16_t i = 0; i < 4; ++i)
        ring.keys[i].duration = static_cast<std::uint16_t>(10 * (i + 1));
    // The low half is the number of keys and the high half the place of the first one. Index i
    // maps to (2 + i) % 4, so 0, 1, 2, 3 become 2, 3, 0, 1.
    state.channelStates[0].selector = 4 | 2u << 16; // key index 0 is ring key 2
    state.channelStates[0].keyIndex = 1;
    // NextKey takes no arguments and works on the channel made current here, so this call has to
    // come first.
    MakeCurrent(state, 0);
    EXPECT_EQ(NextKey(), &ring.keys[0]); // key index 2 is ring key 0
    EXPECT_EQ(MappedKeyIndex(ring, state.channelStates[0], 3), 1u);
    ChannelSet::Destroy(set);
}

} // namespace
