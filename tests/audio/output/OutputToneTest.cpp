// What the output renders for a steady tone, through every kind of stream.
#include "audio/output/Output.h"
#include "support/OutputFeeder.h"
#include "support/OutputLoopback.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

using namespace Engine::Audio::Output;
using namespace Karnwick::Testing;

struct ToneCase {
    const char* name;
    std::int32_t sampleType;
    std::int32_t mode;
};

void PrintTo(const ToneCase& c, std::ostream* out) {
    *out << c.name;
}

// The same tone and the same limits apply to all four pairs of sample type and mode, so no kind of
// stream may sound different from the others.
class OutputToneThreaded : public ::testing::TestWithParam<ToneCase> {};

TEST_P(OutputToneThreaded, OneSecondOfAThousandHertzIsThatToneInBothChannelsWithoutAClick) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = CreateStream(1, 48000, GetParam().sampleType, GetParam().mode);
    ASSERT_NE(handle, 0u);
    // One second at 48000 Hz, with 48 frames to each cycle of the tone.
    OutputFeeder feeder(handle, 1, GetParam().sampleType, Sine(48000, 48000.0, 1000.0, 0.5));
    // Frames go in before the start, so that the stream has something to play at once.
    feeder.Feed();
    ASSERT_TRUE(PlaySource(handle));
    // A second is more than the 8192 frames a stream holds by default, so the feeder has to keep
    // submitting between renders.
    feeder.Play(output, 48000);
    const std::vector<float> left = ChannelOf(feeder.Output(), LeftChannel);
    const std::vector<float> right = ChannelOf(feeder.Output(), RightChannel);
    const double leftAmplitude = ToneAmplitude(left, 48000.0, 1000.0);
    const double rightAmplitude = ToneAmplitude(right, 48000.0, 1000.0);
    EXPECT_GT(leftAmplitude, 0.25);
    // A hundredth of a decibel is a difference of about 0.12 percent between the channels.
    EXPECT_NEAR(Decibels(leftAmplitude / rightAmplitude), 0.0, 0.01);
    // Nothing but the tone: its level is the whole level.
    EXPECT_NEAR(Rms(left) * std::sqrt(2.0), leftAmplitude, 0.01 * leftAmplitude);
    // The amplitude is passed one percent high, which leaves a margin before a step between
    // samples counts as too large for the tone.
    EXPECT_LT(StepExcess(left, 48000.0, 1000.0, leftAmplitude * 1.01), 0.001);
    EXPECT_LT(StepExcess(right, 48000.0, 1000.0, rightAmplitude * 1.01), 0.001);
    // A gap in feeding would show here as a restart.
    EXPECT_EQ(QuerySnapshot(handle).restarts, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputToneThreaded,
                         ::testing::Values(ToneCase{"CallbackInt16", SampleInt16, CallbackMode},
                                           ToneCase{"CallbackFloat", SampleFloat32, CallbackMode},
                                           ToneCase{"QueuedInt16", SampleInt16, QueuedMode},
                                           ToneCase{"QueuedFloat", SampleFloat32, QueuedMode}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
