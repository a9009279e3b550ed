// The media clock: entries run for their delay plus the larger of ramp and duration, on the low 32 bits
// of the wall clock, so an entry across the 71.6-minute wrap still ends on time; an entry started during a
// tick first counts in the next clock tick; an entry started and stopped in one tick is gone.
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"
#include "support/MediaKit.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace M = Engine::AI::Media;

struct ClockCase {
    const char* name;
    std::uint32_t ramp, delay, duration;
    std::uint64_t start;       // wall µs at the start
    std::uint64_t lastRunning; // µs after the start: still running at this clock tick
};

void PrintTo(const ClockCase& c, std::ostream* out) {
    *out << c.name;
}

class MediaClock : public testing::TestWithParam<ClockCase> {};

TEST_P(MediaClock, AnEntryRunsForItsDelayAndTheLongerOfRampAndDuration) {
    const ClockCase& c = GetParam();
    MediaKit kit;
    const int channel = MediaKit::Channel();
    const int entry = MediaKit::Entry(c.ramp, c.delay, c.duration);
    MediaKit::AddKey(channel, true, 0, entry);
    kit.SetWallMicros(c.start);
    M::TickClock();
    MediaKit::ChannelAt(channel).StartClockKey(0);
    EXPECT_EQ(MediaKit::Media().clockEntries[entry].startMicros, static_cast<std::uint32_t>(c.start));
    // Started in this tick: the next clock tick only makes it running, whatever the time.
    kit.SetWallMicros(c.start + c.lastRunning + 1);
    M::TickClock();
    EXPECT_EQ(MediaKit::Media().clockEntries[entry].state, M::Running);
    kit.SetWallMicros(c.start + c.lastRunning);
    M::TickClock();
    EXPECT_TRUE(MediaKit::ChannelAt(channel).ClockKeyRunning(0));
    kit.SetWallMicros(c.start + c.lastRunning + 1);
    M::TickClock();
    EXPECT_FALSE(MediaKit::ChannelAt(channel).ClockKeyRunning(0));
    EXPECT_TRUE(MediaKit::Media().runningEntries.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MediaClock,
    testing::Values(ClockCase{"RampOverDelay", 250'000, 500'000, 0, 1'000'000, 749'999},
                    ClockCase{"DurationOverRamp", 250'000, 500'000, 1'000'000, 1'000'000, 1'499'999},
                    ClockCase{"AcrossTheWrap", 250'000, 500'000, 1'000'000, (1ull << 32) - 700'000, 1'499'999},
                    ClockCase{"NothingButDelay", 0, 300'000, 0, 5'000, 300'000}),
    [](const testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(MediaClockKeys, AnEntryStartedAndStoppedInOneTickIsNotRunningAtTheNextAndARunningOneIsNotRestarted) {
    MediaKit kit;
    const int item = MediaKit::Item();
    const int a = MediaKit::Entry(0, 0, 1'000'000), b = MediaKit::Entry(0, 0, 1'000'000);
    MediaKit::AddKey(item, false, 4, a);
    MediaKit::AddKey(item, false, 4, -1); // an entry that was not in use when added
    MediaKit::AddKey(item, false, 5, b);
    M::Slot& slot = MediaKit::ItemAt(item);
    slot.StartClockKey(4);
    slot.StopClockKey(4);
    M::TickClock();
    EXPECT_TRUE(MediaKit::Media().runningEntries.empty());
    EXPECT_FALSE(slot.ClockKeyRunning(4));

    kit.SetWallMicros(100);
    M::TickClock();
    slot.StartClockKey(5);
    kit.SetWallMicros(200);
    slot.StartClockKey(5);
    EXPECT_EQ(MediaKit::Media().runningEntries, std::vector<std::int32_t>{b});
    EXPECT_EQ(MediaKit::Media().clockEntries[b].startMicros, 100u);
    EXPECT_FALSE(slot.ClockKeyRunning(7)); // a key without entries
}

} // namespace
