// Groups, joins and hand-overs: common steps across rates, starting together, running dry together,
// the scheduled start's arithmetic where OpenAL starts sources at a clock time, and the device thread's
// own starts where it cannot.
#include "audio/output/Output.h"
#include "support/FakeAlDispatch.h"
#include "support/OutputLoopback.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace Engine::Audio::Output;
using namespace Karnwick::Testing;

// Each stream plays its own noise, so that its frames can be found in the mixed output.
constexpr std::size_t NoiseFrames = 8192;

Submission SubmitNoise(Handle handle, std::size_t frames, std::uint32_t seed, std::size_t from = 0) {
    const std::vector<float> noise = Noise(NoiseFrames, seed, 0.3);
    const std::vector<std::int16_t> samples = ToInt16(std::span(noise).subspan(from, frames));
    return SubmitStreamFrames(handle, samples.data(), static_cast<std::uint32_t>(frames));
}

// Where the noise of the seed, from its frame on, begins in the left channel of the output; -1 if nowhere.
std::ptrdiff_t NoiseOnset(const std::vector<float>& stereo, std::uint32_t seed, std::size_t from = 0) {
    const std::vector<float> noise = Noise(NoiseFrames, seed, 0.3);
    return Onset(ChannelOf(stereo, LeftChannel), std::span(noise).subspan(from, 1024));
}

struct GranuleCase {
    const char* name;
    std::int32_t firstRate;
    std::int32_t secondRate;
    std::int32_t streamFrames;
    bool grouped;
};

void PrintTo(const GranuleCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputGroupGranulesThreaded : public ::testing::TestWithParam<GranuleCase> {};

TEST_P(OutputGroupGranulesThreaded, MustFitInEveryMembersCapacity) {
    Settings settings = LoopbackSettings();
    settings.streamFrames = GetParam().streamFrames;
    OutputLoopback output(settings);
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle members[2] = {CreateStream(1, GetParam().firstRate, SampleInt16, QueuedMode),
                               CreateStream(2, GetParam().secondRate, SampleInt16, QueuedMode)};
    EXPECT_EQ(ControlSources(members, GroupOperation::ReserveSlots), GetParam().grouped);
    EXPECT_EQ(FreeVoiceSlots(), GetParam().grouped ? 254u : 256u);
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputGroupGranulesThreaded,
                         ::testing::Values(
                             // Under 48000 Hz, 48000 and 44100 Hz step together every 160 and 147 frames.
                             GranuleCase{"MixedRatesIn160", 48000, 44100, 160, true},
                             GranuleCase{"MixedRatesIn159", 48000, 44100, 159, false},
                             GranuleCase{"Rate44100In147", 44100, 44100, 147, true},
                             GranuleCase{"Rate44100In146", 44100, 44100, 146, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputGroupsThreaded, AFreshGroupWithNothingWrittenDoesNotStart) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    for (const std::int32_t mode : {CallbackMode, QueuedMode}) {
        const Handle members[2] = {CreateStream(1, 48000, SampleInt16, mode),
                                   CreateStream(1, 48000, SampleInt16, mode)};
        EXPECT_FALSE(ControlSources(members, GroupOperation::Start)) << mode;
        ASSERT_EQ(SubmitNoise(members[0], 100, 1), Submission::Accepted);
        ASSERT_EQ(SubmitNoise(members[1], 100, 2), Submission::Accepted);
        EXPECT_TRUE(ControlSources(members, GroupOperation::Start)) << mode;
        EXPECT_EQ(QuerySnapshot(members[0]).state, StreamState::Playing);
    }
    // Handles of different feeding modes, or one twice, make no group.
    const Handle mixed[2] = {CreateStream(1, 48000, SampleInt16, CallbackMode),
                             CreateStream(1, 48000, SampleInt16, QueuedMode)};
    EXPECT_FALSE(ControlSources(mixed, GroupOperation::ReserveSlots));
    const Handle twice[2] = {mixed[0], mixed[0]};
    EXPECT_FALSE(ControlSources(twice, GroupOperation::ReserveSlots));
}

TEST(OutputGroupsThreaded, ADryCallbackGroupStartsAgainOnlyWhenEveryMemberHasFrames) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle members[2] = {CreateStream(1, 48000, SampleInt16, CallbackMode),
                               CreateStream(1, 48000, SampleInt16, CallbackMode)};
    ASSERT_EQ(SubmitNoise(members[0], 2048, 1), Submission::Accepted);
    ASSERT_EQ(SubmitNoise(members[1], 2048, 2), Submission::Accepted);
    ASSERT_TRUE(ControlSources(members, GroupOperation::Start));
    output.Render(4096);
    for (const Handle member : members) {
        const Snapshot snapshot = QuerySnapshot(member);
        EXPECT_EQ(snapshot.state, StreamState::Starved);
        EXPECT_EQ(snapshot.position, 2048u);
    }
    ASSERT_EQ(SubmitNoise(members[0], 2048, 3), Submission::Accepted);
    EXPECT_LT(Rms(output.Render(2048)), 1e-6) << "one member alone does not start";
    ASSERT_EQ(SubmitNoise(members[1], 2048, 4), Submission::Accepted);
    const std::vector<float> restarted = output.Render(4096);
    const std::ptrdiff_t first = NoiseOnset(restarted, 3);
    const std::ptrdiff_t second = NoiseOnset(restarted, 4);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LE(std::abs(first - second), 1);
    for (const Handle member : members) {
        const Snapshot snapshot = QuerySnapshot(member);
        EXPECT_EQ(snapshot.position, 4096u);
        EXPECT_EQ(snapshot.restarts, 1u);
    }
}

// A hand-over on an OpenAL that starts sources at a device-clock time: the successor is placed against
// the outgoing stream's clock reading. The outgoing stream has played 1024 of its 4800 frames, so 3776
// remain; the start is placed 48 frames (1 ms) ahead of the reading, the remaining 3728 frames are the
// successor's lead-in.
TEST(OutputGroupsThreaded, AHandOverIsPlacedOnTheDeviceClockWhereOpenAlStartsAtATime) {
    const FakeAlDispatch fake(FakeAlDispatch::Options{true});
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle outgoing = CreateStream(1, 48000, SampleInt16, QueuedMode);
    const Handle successor = CreateStream(1, 48000, SampleInt16, QueuedMode);
    ASSERT_EQ(SubmitNoise(outgoing, 4800, 1), Submission::Accepted);
    ASSERT_TRUE(EndStream(outgoing));
    ASSERT_TRUE(PlaySource(outgoing));
    output.Render(1024);
    ASSERT_EQ(SubmitNoise(successor, 2400, 2), Submission::Accepted);
    const HandOverPair pair[1] = {{outgoing, successor}};
    EXPECT_FALSE(HandOverStreams(pair, 4801.0 / 48000.0)) << "the outgoing stream ends a frame before";
    EXPECT_TRUE(fake.TimedStarts().empty());

    const double clock = QueryInformation().deviceClock;
    ASSERT_TRUE(HandOverStreams(pair, 0.1));
    const auto starts = fake.TimedStarts();
    const auto offsets = fake.Offsets();
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_FALSE(offsets.empty());
    EXPECT_NEAR(static_cast<double>(starts[0].clock) - clock * 1e9, 1000000.0, 2.0);
    EXPECT_EQ(offsets.back().source, starts[0].source);
    EXPECT_NEAR(offsets.back().frames, -3728.0, 1e-6);

    // The outgoing handle names the successor from now on; the successor's own handle is gone.
    EXPECT_EQ(QuerySnapshot(successor).state, StreamState::None);
    const Snapshot handedOver = QuerySnapshot(outgoing);
    EXPECT_EQ(handedOver.written, 4800u + 2400u);
    EXPECT_EQ(QueryInformation().sourcesInUse, 2u);
    output.Render(8192);
    // The outgoing source has played out and gone with its bytes.
    const Information information = QueryInformation();
    EXPECT_EQ(information.sourcesInUse, 1u);
    EXPECT_EQ(information.bytesInUse, 8192u * 2 * 2);
    EXPECT_TRUE(DestroySource(outgoing));
    EXPECT_EQ(QueryInformation().bytesInUse, 0u);
}

// Without OpenAL's start at a time, the device thread starts a joining stream, or the successor of a
// hand-over, in the mixing period that begins once its anchor has got to the requested frame; prepared
// while its anchor is paused, it waits for the group to play again.
struct DeviceStartCase {
    const char* name;
    bool handOver;
    bool pausedFirst; // the first stream pauses for a period before the join or hand-over
};

void PrintTo(const DeviceStartCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputDeviceStartsThreaded : public ::testing::TestWithParam<DeviceStartCase> {};

TEST_P(OutputDeviceStartsThreaded, StartWithinOneMixingPeriodOfTheRequestedFrame) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const std::size_t period = output.MixingPeriod();
    const Handle first = CreateStream(1, 48000, SampleInt16, QueuedMode);
    const Handle second = CreateStream(1, 48000, SampleInt16, QueuedMode);
    // The first stream plays from output frame 0; the second is asked to start at its frame 3000.
    const std::size_t requested = 3000;
    ASSERT_EQ(SubmitNoise(first, GetParam().handOver ? requested : NoiseFrames, 1), Submission::Accepted);
    if (GetParam().handOver)
        ASSERT_TRUE(EndStream(first));
    ASSERT_TRUE(PlaySource(first));
    std::vector<float> rendered = output.Render(period);
    if (GetParam().pausedFirst)
        ASSERT_TRUE(PauseSource(first));
    ASSERT_EQ(SubmitNoise(second, 4096, 2), Submission::Accepted);
    const double seconds = static_cast<double>(requested) / 48000.0;
    if (GetParam().handOver) {
        const HandOverPair pair[1] = {{first, second}};
        ASSERT_TRUE(HandOverStreams(pair, seconds));
    } else {
        const Handle members[1] = {first};
        const Handle joiners[1] = {second};
        ASSERT_TRUE(CreateGroup(members, joiners, seconds));
    }
    // Until it starts, the second stream is as far as the first on the group's timeline.
    const Snapshot placed = QuerySnapshot(GetParam().handOver ? first : second);
    EXPECT_EQ(placed.state, GetParam().pausedFirst ? StreamState::Paused : StreamState::Playing);
    EXPECT_EQ(placed.position, period);
    std::size_t pause = 0;
    if (GetParam().pausedFirst) {
        const std::vector<float> silence = output.Render(period);
        EXPECT_LT(Rms(silence), 1e-6);
        rendered.insert(rendered.end(), silence.begin(), silence.end());
        pause = period;
        ASSERT_TRUE(PlaySource(first));
    }
    const std::vector<float> more = output.Render(8 * period);
    rendered.insert(rendered.end(), more.begin(), more.end());

    // Where the requested frame of the first stream sounded (or would have, after its end).
    const std::ptrdiff_t target = static_cast<std::ptrdiff_t>(requested + pause);
    const std::ptrdiff_t secondOnset = NoiseOnset(rendered, 2);
    ASSERT_GE(secondOnset, 0);
    EXPECT_GE(secondOnset, target);
    EXPECT_LT(secondOnset, target + static_cast<std::ptrdiff_t>(period));
    if (!GetParam().handOver)
        EXPECT_EQ(NoiseOnset(rendered, 1, requested), target);
    EXPECT_EQ(QueryInformation().sourcesInUse, GetParam().handOver ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputDeviceStartsThreaded,
                         ::testing::Values(DeviceStartCase{"Join", false, false},
                                           DeviceStartCase{"HandOver", true, false},
                                           DeviceStartCase{"JoinWhilePaused", false, true},
                                           DeviceStartCase{"HandOverWhilePaused", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A successor at another rate starts on the first of its frames at or after the hand-over time, which can
// lie a fraction of a frame past the outgoing stream's last one: at 0.125 s the outgoing stream ends after
// 6000 frames at 48000 Hz, the successor starts at its frame 2757 at 22050 Hz (6001.6 outgoing frames).
// Its group advances in steps of 147 frames (48000 and 22050 Hz have 150 steps a second); once it ends,
// its last, partial step plays too.
TEST(OutputGroupsThreaded, ASuccessorAtAnotherRatePlaysFromTheOutgoingEndToItsOwn) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const std::size_t period = output.MixingPeriod();
    const Handle outgoing = CreateStream(1, 48000, SampleInt16, QueuedMode);
    const Handle successor = CreateStream(1, 22050, SampleInt16, QueuedMode);
    const std::vector<std::int16_t> first = ToInt16(Sine(6000, 48000.0, 500.0, 0.3));
    const std::vector<std::int16_t> second = ToInt16(Sine(5096, 22050.0, 800.0, 0.3));
    ASSERT_EQ(SubmitStreamFrames(outgoing, first.data(), 6000), Submission::Accepted);
    ASSERT_TRUE(EndStream(outgoing));
    ASSERT_TRUE(PlaySource(outgoing));
    ASSERT_EQ(SubmitStreamFrames(successor, second.data(), 4096), Submission::Accepted);
    const HandOverPair pair[1] = {{outgoing, successor}};
    ASSERT_TRUE(HandOverStreams(pair, 0.125));
    // 2757 + 5096 frames: 53 whole steps and 62 frames.
    ASSERT_EQ(SubmitStreamFrames(outgoing, second.data() + 4096, 1000), Submission::Accepted);
    ASSERT_TRUE(EndStream(outgoing));

    const std::vector<float> rendered = output.Render(6000 + 2 * period + 2048);
    const std::vector<float> left = ChannelOf(rendered, LeftChannel);
    const std::span<const float> after = std::span(left).subspan(6000 + 2 * period, 2048);
    EXPECT_GT(ToneAmplitude(after, 48000.0, 800.0), 0.1) << "the successor plays on after the outgoing end";
    EXPECT_LT(ToneAmplitude(after, 48000.0, 500.0), 0.01);
    EXPECT_EQ(QueryInformation().sourcesInUse, 1u) << "the outgoing source has played out and gone";

    output.Render(12000);
    const Snapshot played = QuerySnapshot(outgoing);
    EXPECT_EQ(played.state, StreamState::Finished);
    EXPECT_EQ(played.position, 2757u + 5096u);
    EXPECT_TRUE(DestroySource(outgoing));
}

} // namespace
