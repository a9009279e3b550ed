// Source parameters, the listener and the environment bus, heard on a loopback device.
#include "audio/output/Output.h"
#include "support/OutputFeeder.h"
#include "support/OutputLoopback.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

namespace {

using namespace Engine::Audio::Output;
using namespace Karnwick::Testing;

// Plays a 1 kHz tone through a loopback device and judges parameter changes by the amplitude
// measured in each output channel. ToneFixture starts a mono stream, and its tests alternate a
// change with Listen(), which renders further and measures the newest part. The refusal cases pair
// their fault with a gain of zero where the playing tone is the target, so a change applied in
// part would be heard as silence. The panning test compares channels with each other and with the
// unpanned tone. The reverb cases work without the fixture: they set up the environment bus, let a
// short tone end and measure what is left.
constexpr double Rate = 48000.0;
constexpr double Frequency = 1000.0;

// The tone's amplitude per channel over the last frames of the output.
struct Levels {
    double left = 0.0;
    double right = 0.0;
};

// Samples are interleaved, so the last frames take up twice as many floats. The output must hold
// at least that many, or the unsigned subtraction wraps. Callers pass 1920 frames, which is 40 ms
// and exactly 40 cycles of the tone.
Levels LastLevels(const std::vector<float>& stereo, std::size_t frames) {
    const std::span<const float> tail = std::span(stereo).subspan(stereo.size() - 2 * frames);
    return {ToneAmplitude(ChannelOf(tail, LeftChannel), Rate, Frequency),
            ToneAmplitude(ChannelOf(tail, RightChannel), Rate, Frequency)};
}

// Plays a steady tone on a mono queued stream and measures it after each change.
class ToneFixture : public ::testing::Test {
protected:
    // A failed assertion here keeps googletest from running the test body. The stream is fed
    // before it is played, so it has frames from the start. The stereo stream is only created and
    // stays silent until a test feeds it.
    void SetUp() override {
        ASSERT_TRUE(output.Started()) << output.Error();
        mono = CreateStream(1, 48000, SampleFloat32, QueuedMode);
        stereo = CreateStream(2, 48000, SampleFloat32, QueuedMode);
        ASSERT_NE(mono, 0u);
        // Five seconds are 240000 frames, far more than the few stretches of 4096 frames that a
        // test listens to, so the tone does not run out between two measurements.
        feeder =
            std::make_unique<OutputFeeder>(mono, 1, SampleFloat32, Sine(5 * 48000, Rate, Frequency, 0.5));
        feeder->Feed();
        ASSERT_TRUE(PlaySource(mono));
    }
    // Renders a stretch and gives the levels of its second half (the first lets a change settle).
    Levels Listen() {
        // The count passed is a total since the feeder's first output, not an increment: after
        // 4096 frames the next call asks for 8192. Measuring the last 1920 of the new 4096 frames
        // leaves 2176 frames, about 45 ms, for a change to settle.
        feeder->Play(output, feeder->Output().size() / 2 + 4096);
        return LastLevels(feeder->Output(), 1920);
    }

    // Declared before the feeder, so it is destroyed after it.
    OutputLoopback output;
    Handle mono = 0;
    Handle stereo = 0;
    std::unique_ptr<OutputFeeder> feeder;
};

// The table is built before any stream exists, so a case cannot hold handles. It receives those of
// the fixture when it runs and returns what the output call answered.
struct RefusalCase {
    const char* name;
    std::function<bool(Handle mono, Handle stereo)> call;
};

// Googletest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

// ToneFixture already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base and make its members ambiguous.
class OutputParametersThreaded : public ToneFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Valid in itself, and at once audible on the playing stream if it were applied. A case spoils one
// more field, so the refusal can only come from that field.
SourceParameters Silent() {
    SourceParameters parameters;
    parameters.gain = 0.0f;
    return parameters;
}

// The level is checked before the call because two silent measurements would also agree with each
// other. Afterwards both channels have to match within 0.0001, which a gain of zero could not
// pass.
TEST_P(OutputParametersThreaded, RefusedChangesApplyNothing) {
    const Levels before = Listen();
    ASSERT_GT(before.left, 0.25);
    EXPECT_FALSE(GetParam().call(mono, stereo));
    const Levels after = Listen();
    EXPECT_NEAR(after.left, before.left, 1e-4);
    EXPECT_NEAR(after.right, before.right, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, OutputParametersThreaded,
    ::testing::Values(RefusalCase{"MaximumBelowReference",
                                  [](Handle mono, Handle) {
                                      SourceParameters p = Silent();
                                      p.referenceDistance = 2.0f;
                                      p.maximumDistance = 1.0f;
                                      return SetSourceParameters(mono, p);
                                  }},
                      RefusalCase{"PitchZero",
                                  [](Handle mono, Handle) {
                                      SourceParameters p = Silent();
                                      p.pitch = 0.0f;
                                      return SetSourceParameters(mono, p);
                                  }},
                      RefusalCase{"DirectGainAboveOne",
                                  [](Handle mono, Handle) {
                                      SourceParameters p = Silent();
                                      p.directFilter.gain = 1.5f;
                                      return SetSourceParameters(mono, p);
                                  }},
                      RefusalCase{"PositionNotFinite",
                                  [](Handle mono, Handle) {
                                      SourceParameters p = Silent();
                                      p.position[1] = std::numeric_limits<float>::infinity();
                                      return SetSourceParameters(mono, p);
                                  }},
                      RefusalCase{"StereoAtAWorldPositionWithoutCollapse",
                                  [](Handle, Handle stereo) {
                                      // Two channels have no single place in the world unless they
                                      // are collapsed. Here collapseStereo keeps its default; the
                                      // panning test below sets it to 1 with the same spatial mode
                                      // and is accepted.
                                      SourceParameters p;
                                      p.spatialMode = SpatialMode::World;
                                      return SetSourceParameters(stereo, p);
                                  }},
                      RefusalCase{"PanOutsideModeZero",
                                  [](Handle mono, Handle) {
                                      // The panning test enables panning in the default spatial
                                      // mode and is accepted, so the mode is what makes this
                                      // combination invalid.
                                      SourceParameters p = Silent();
                                      p.spatialMode = SpatialMode::ListenerRelative;
                                      p.panningEnabled = true;
                                      return SetSourceParameters(mono, p);
                                  }},
                      RefusalCase{"BatchNamingAHandleTwice",
                                  [](Handle mono, Handle) {
                                      // Either entry would be accepted alone; naming the same
                                      // handle again is the only fault.
                                      const ParameterUpdate updates[2] = {{mono, Silent()}, {mono, Silent()}};
                                      return SetSourceParametersBatch(updates);
                                  }},
                      RefusalCase{"BatchWithOneInvalidEntry",
                                  [](Handle mono, Handle stereo) {
                                      // The first entry is valid and would silence the tone, the
                                      // second is the refused stereo placement. The tone staying
                                      // as it was shows that a batch applies all of its entries or
                                      // none.
                                      SourceParameters world;
                                      world.spatialMode = SpatialMode::World;
                                      const ParameterUpdate updates[2] = {{mono, Silent()}, {stereo, world}};
                                      return SetSourceParametersBatch(updates);
                                  }},
                      RefusalCase{"ListenerUpAlongForward",
                                  [](Handle, Handle) {
                                      // The listener's own gain of zero takes the place of
                                      // Silent() here. An up vector parallel to the forward one
                                      // gives no orientation, whatever its length.
                                      ListenerParameters listener;
                                      listener.gain = 0.0f;
                                      listener.up = {0.0f, 0.0f, 2.0f};
                                      return SetListener(listener);
                                  }},
                      RefusalCase{
                          "UnknownHandle",
                          [](Handle mono, Handle) { return SetSourceParameters(mono + 1000, Silent()); }}),
    [](const auto& info) { return std::string(info.param.name); });

class OutputPanningThreaded : public ToneFixture {};

TEST_F(OutputPanningThreaded, PansAcrossTheFrontAndCollapsesStereoAtHalfGain) {
    // Measured with default parameters, this is both the check that a mono tone is centred and the
    // reference for the half gain at the end.
    const Levels centre = Listen();
    EXPECT_NEAR(Decibels(centre.left / centre.right), 0.0, 0.01);

    SourceParameters panned;
    panned.panningEnabled = true;
    // The centre comes last, so it also shows that a hard pan to either side leaves nothing
    // behind. A difference of -40 dB means that the far channel has less than a hundredth of the
    // near one's amplitude.
    for (const float pan : {-1.0f, 1.0f, 0.0f}) {
        panned.pan = pan;
        ASSERT_TRUE(SetSourceParameters(mono, panned));
        const Levels levels = Listen();
        if (pan < 0.0f)
            EXPECT_LT(Decibels(levels.right / levels.left), -40.0);
        else if (pan > 0.0f)
            EXPECT_LT(Decibels(levels.left / levels.right), -40.0);
        else
            EXPECT_NEAR(Decibels(levels.left / levels.right), 0.0, 0.01);
    }

    // The same tone in both channels of a stereo stream, collapsed at a world point ahead of the listener:
    // one point at half the gain of the mono tone.
    ASSERT_TRUE(SetSourceParameters(mono, Silent()));
    // Interleaved, two samples for each of the 240000 frames. With the same signal on both sides,
    // the collapsed result cannot depend on how different channels would add up or cancel.
    std::vector<float> both(2 * 5 * 48000, 0.0f);
    const std::vector<float> tone = Sine(5 * 48000, Rate, Frequency, 0.5);
    for (std::size_t i = 0; i < tone.size(); ++i)
        both[2 * i] = both[2 * i + 1] = tone[i];
    // The mono stream goes on playing at gain zero on the same output, so only the stereo stream
    // is heard in what this feeder renders.
    OutputFeeder stereoFeeder(stereo, 2, SampleFloat32, both);
    stereoFeeder.Feed();
    SourceParameters collapsed;
    collapsed.spatialMode = SpatialMode::World;
    collapsed.collapseStereo = 1;
    // Straight ahead on the listener's axis, so both output channels should get the same level.
    collapsed.position = {0.0f, 0.0f, -1.0f};
    ASSERT_TRUE(SetSourceParameters(stereo, collapsed));
    ASSERT_TRUE(PlaySource(stereo));
    stereoFeeder.Play(output, 8192);
    // Half the amplitude is 20 * log10(0.5) = -6.02 dB. Each channel is compared with its own
    // earlier level, so an imbalance would show as well.
    const Levels half = LastLevels(stereoFeeder.Output(), 1920);
    EXPECT_NEAR(Decibels(half.left / centre.left), -6.02, 0.1);
    EXPECT_NEAR(Decibels(half.right / centre.right), -6.02, 0.1);
}

// The environment bus: a tone sent to it leaves a tail once it stops, unless the bus is off; a change the
// bus refuses leaves its reverb as it was.
struct ReverbCase {
    const char* name;
    // Returns nothing because the ASSERT macros need a void function. A fatal failure inside
    // leaves the lambda only, and the test body goes on.
    std::function<void()> configure;
    bool tail;
};

void PrintTo(const ReverbCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputEnvironmentThreaded : public ::testing::TestWithParam<ReverbCase> {};

// The tone lasts 9600 frames (200 ms) and rendering goes on to 24000 frames (500 ms). The measured
// window is the 960 frames from frame 14400, or 300 to 320 ms, where the dry stream has nothing
// left to play.
TEST_P(OutputEnvironmentThreaded, LeavesATailAfterTheDryToneOnlyWithReverbOn) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    // Has to follow the start, as SetEnvironment gives false while no service runs.
    GetParam().configure();
    const Handle handle = CreateStream(1, 48000, SampleFloat32, QueuedMode);
    SourceParameters sent;
    // The same in every case, so the state of the bus is the only thing that can make the tail
    // differ.
    sent.sendFilter = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(SetSourceParameters(handle, sent));
    OutputFeeder feeder(handle, 1, SampleFloat32, Sine(9600, Rate, Frequency, 0.5));
    feeder.Feed(true);
    ASSERT_TRUE(PlaySource(handle));
    feeder.Play(output, 24000, true);
    // Finished, not Starved: the stream was ended and has played out, so what sounds later does
    // not come from it.
    ASSERT_EQ(QuerySnapshot(handle).state, StreamState::Finished);
    // 100 ms after the dry tone ends (at 200 ms).
    const std::vector<float> later =
        ChannelOf(std::span(feeder.Output()).subspan(2 * 14400, 2 * 960), LeftChannel);
    if (GetParam().tail)
        EXPECT_GT(Rms(later), 1e-3);
    else
        EXPECT_LT(Rms(later), 1e-6);
}

// The long decay keeps the tail well above the threshold: taking decay time as the time for a fall
// of 60 dB, 100 ms cost about 3 dB.
EnvironmentParameters Reverb() {
    EnvironmentParameters reverb;
    reverb.decayTime = 2.0f;
    return reverb;
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputEnvironmentThreaded,
                         ::testing::Values(ReverbCase{"On", [] { ASSERT_TRUE(SetEnvironment(Reverb())); },
                                                      true},
                                           ReverbCase{"NeverSet", [] {}, false},
                                           ReverbCase{"SwitchedOff",
                                                      [] {
                                                          // The reverb is set first so that there is something
                                                          // to switch off; without it the case would repeat
                                                          // NeverSet.
                                                          ASSERT_TRUE(SetEnvironment(Reverb()));
                                                          EnvironmentParameters off;
                                                          off.enabled = false;
                                                          ASSERT_TRUE(SetEnvironment(off));
                                                      },
                                                      false},
                                           ReverbCase{"RefusedDecayKeepsTheReverb",
                                                      [] {
                                                          ASSERT_TRUE(SetEnvironment(Reverb()));
                                                          EnvironmentParameters tooLong = Reverb();
                                                          tooLong.decayTime = 25.0f;
                                                          EXPECT_FALSE(SetEnvironment(tooLong));
                                                          // Back to the accepted decay, so the second refusal
                                                          // can only come from the NaN in the pan.
                                                          tooLong.decayTime = 2.0f;
                                                          tooLong.lateReverbPan[0] = std::nanf("");
                                                          EXPECT_FALSE(SetEnvironment(tooLong));
                                                      },
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
