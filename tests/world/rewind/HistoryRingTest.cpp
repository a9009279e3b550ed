/*
 * Checks the ring of timed keys used for rewinding: appending until it wraps, closing the newest
 * key with a duration, and clearing. The ring does not own its channel or playback state; both
 * belong to a recording channel set, and its head must agree with them so that keys play oldest
 * first.
 */
#include "world/rewind/HistoryRing.h"

#include "animation/channels/ChannelStepping.h"
#include "animation/channels/RecordingChannelSet.h"
#include "animation/tracks/TrackState.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace Rewind = Engine::World::Rewind;
namespace Animation = Engine::Animation;

// A ring of the given capacity over the one channel of a recording set.
struct RingOverChannel {
    // The creator hands over a raw pointer, which `set` owns from here on. Each entry starts out
    // naming the key of its own slot.
    explicit RingOverChannel(std::uint16_t capacity) {
        Animation::ChannelSet* made = nullptr;
        Animation::CreateRecordingChannelSet(made, 1, capacity, 0, 0);
        set.reset(made);
        ring.channel = &made->channels[0];
        ring.channelState = &Animation::RecordingTrackState(made)->channelStates[0];
        ring.capacity = capacity;
        ring.entries.resize(capacity);
        for (std::uint16_t i = 0; i < capacity; ++i)
            ring.entries[i].keyIndex = i;
    }
    // The key time of the k-th key in playback order (oldest first).
    std::int64_t TimeOfKey(std::uint32_t k) const {
        // Maps playback order to a slot: with 126 slots and the head at 4, key 0 is slot 4 and key
        // 125 is slot 3.
        return ring.entries[Animation::MappedKeyIndex(*ring.channel, *ring.channelState, k)].keyTime;
    }

    // Declared before the ring, so it outlives the pointers the ring holds into it.
    std::unique_ptr<Animation::ChannelSet, Rewind::ChannelSetRelease> set;
    Rewind::HistoryRing ring;
};

TEST(RewindHistoryRing, AFullRingKeepsTheNewestKeysWithTheHeadOnTheOldest) {
    RingOverChannel r(126);
    for (int k = 0; k < 130; ++k)
        r.ring.Append(static_cast<std::uint16_t>(k % 2)).keyTime = k;
    EXPECT_EQ(r.ring.Count(), 126);
    // 130 appends into 126 slots overwrite the four oldest, leaving times 4 to 129.
    EXPECT_EQ(r.ring.head, 4);
    EXPECT_EQ(r.TimeOfKey(0), 4) << "playback reads the oldest kept key first";
    EXPECT_EQ(r.TimeOfKey(125), 129);
    EXPECT_EQ(r.ring.Last()->keyTime, 129);
    EXPECT_EQ(r.ring.LastKey()->duration, 1) << "the first value becomes the duration";
}

TEST(RewindHistoryRing, ClosingAKeyStoresItsDurationInMillisecondsCappedAt65Seconds) {
    struct Case {
        std::int64_t micros;
        std::uint16_t duration;
    };
    for (const Case& c : {Case{70'000'000, 65'000}, Case{1'234'567, 1'234}, Case{-5'000, 0}}) {
        RingOverChannel r(151);
        r.ring.Append(0).keyTime = 2'000'000;
        // The result is the key's end time: 1'234'567 is cut to 1'234 ms, giving 3'234'000.
        // Negative spans become 0.
        EXPECT_EQ(r.ring.StoreDelta(c.micros), 2'000'000 + std::int64_t{c.duration} * 1000) << c.micros;
        EXPECT_EQ(r.ring.LastKey()->duration, c.duration);
    }
    RingOverChannel r(151);
    EXPECT_EQ(r.ring.StoreDelta(1'000'000), 0) << "an empty ring has no key to close";
    r.ring.Append(0).keyTime = 0;
    // No cap here, so the 16-bit duration wraps: 70'000 - 65'536 = 4'464 ms.
    EXPECT_EQ(r.ring.StoreDeltaMs(70'000), 70'000 % 65'536 * 1000) << "milliseconds are stored as given";
}

TEST(RewindHistoryRing, ClearEmptiesTheRingAndItsPlayback) {
    RingOverChannel r(126);
    // One append more than fits moves the head off 0, so the reset can be seen.
    for (int k = 0; k < 127; ++k)
        r.ring.Append(0);
    r.ring.channelState->keyIndex = 5;
    r.ring.Clear();
    EXPECT_EQ(r.ring.Count(), 0);
    EXPECT_EQ(r.ring.head, 0);
    EXPECT_EQ(r.ring.Last(), nullptr);
    EXPECT_EQ(r.ring.channelState->keyIndex, 0);
    EXPECT_EQ(r.ring.channelState->selector, 126u);
}

} // namespace
