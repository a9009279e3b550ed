// The playback service's start and stop, its refusals, its limits and its pass signal.
#include "audio/media/MovieAudio.h"
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "audio/playback/Services.h"
#include "audio/streaming/Reader.h"
#include "support/DeviceThreadPark.h"
#include "support/PlaybackKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Playback;
using namespace Karnwick::Testing;

// One source makes one part. The default 4800 frames at 48000 Hz last 0.1 s, so a test that needs
// a tone to outlast several renders passes a larger count.
PartSpec Tone(double frequency = 440.0, std::uint64_t frames = 4800) {
    return PartOf({ToneSource(frequency, 48000, frames)});
}

// Creates an instance without starting it: nothing is heard until ResumeInstance gets the key. The
// key is 0 when the service refuses the creation, which is how the tests below detect a missing
// service or a used-up limit.
std::uint64_t PlayTone() {
    return PlayPart(Tone(), Output::SourceParameters{}, InstanceParameters{});
}

// Walks the service through its states in order: no dependencies, running, then stopped. The two
// error texts tell the causes apart, so the first call has to come before the kit exists.
TEST(PlaybackServiceThreaded, StartsOnlyOnceOverARunningReaderAndOutput) {
    std::string error;
    EXPECT_FALSE(StartService(PlaybackLimits(), error));
    EXPECT_EQ(error, "Audio playback dependencies are unavailable");
    EXPECT_FALSE(Synchronize());
    EXPECT_EQ(PlayTone(), 0u);

    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    EXPECT_FALSE(StartService(PlaybackLimits(), error));
    EXPECT_EQ(error, "Invalid or already initialized audio playback service");
    EXPECT_TRUE(Synchronize()); // the running service is untouched
    StopService();
    // The service is stopped by now, so this refusal comes from the limits, whose third value is
    // zero, and not from a running service. Both causes share one message.
    EXPECT_FALSE(StartService(ServiceLimits{1024, 256, 0, 0x4000000}, error));
    EXPECT_EQ(error, "Invalid or already initialized audio playback service");
    // The refused start must not leave a half-started service behind, so there is still no pass to
    // wait for.
    EXPECT_FALSE(Synchronize());
}

struct RefusedCase {
    const char* name;
    // Held as a function because the table is built before a test starts its service. The creation
    // runs only when the test body calls it, with the kit already up.
    std::function<std::uint64_t()> create;
};

// GoogleTest finds this overload by the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives each part its own multiple of 440 Hz: Tones(3) yields 440, 880 and 1320 Hz.
std::vector<PartSpec> Tones(std::size_t count, std::uint64_t frames = 4800) {
    std::vector<PartSpec> specs;
    for (std::size_t i = 0; i < count; ++i)
        specs.push_back(Tone(440.0 * static_cast<double>(i + 1), frames));
    return specs;
}

// Starts from a part that is accepted as it stands and applies one change, so a refusal can only
// be due to that change.
PartSpec With(const std::function<void(PartSpec&)>& change) {
    PartSpec spec = Tone();
    change(spec);
    return spec;
}

class RefusedCreationThreaded : public ::testing::TestWithParam<RefusedCase> {};

// Brackets the refused creation between two accepted ones. Keys are handed out one after another,
// so a second key of exactly before + 1 proves that the refusal used none.
TEST_P(RefusedCreationThreaded, ReturnsZeroAndConsumesNoKey) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t before = PlayTone();
    ASSERT_NE(before, 0u);
    // Read after the first tone, so that tone's own bytes are in the baseline and only what the
    // refused creation leaves behind could change the figure.
    const std::uint64_t bytes = ResidentBytesInUse();
    EXPECT_EQ(GetParam().create(), 0u);
    EXPECT_EQ(ResidentBytesInUse(), bytes); // what the refused parts reserved is returned
    EXPECT_EQ(PlayTone(), before + 1);
}

// The rows sit just outside what is accepted elsewhere: PlayParts refuses one part and nine, while
// two and eight pass in the tests below, and mode 2 is refused while 0 and 1 pass.
INSTANTIATE_TEST_SUITE_P(
    Tables, RefusedCreationThreaded,
    ::testing::Values(
        RefusedCase{"OnePartToPlayParts", [] { return PlayParts(RequestsOf(Tones(1)), {}, 0); }},
        RefusedCase{"NineParts", [] { return PlayParts(RequestsOf(Tones(9)), {}, 0); }},
        RefusedCase{"ModeTwo", [] { return PlayParts(RequestsOf(Tones(2)), {}, 2); }},
        RefusedCase{"SequenceNumberZero", [] { return PlaySequence(0, RequestsOf(Tones(1)), {}, false); }},
        RefusedCase{"GainAboveOne",
                    [] { return PlayPart(With([](PartSpec& s) { s.gain = 1.5f; }), {}, {}); }},
        RefusedCase{"LoopingInModeOne",
                    [] {
                        // Two parts in mode 1 are accepted in the next test, so the looping flag
                        // on the second one is the sole reason for the refusal. One looping part
                        // is enough.
                        std::vector<PartSpec> specs = Tones(2);
                        specs[1].looping = true;
                        return PlayParts(RequestsOf(std::move(specs)), {}, 1);
                    }},
        RefusedCase{"LevelNotANumber",
                    [] {
                        // Each ordered comparison with a NaN is false, so a check for a level
                        // above zero would let it through. This row keeps the refusal of NaN apart
                        // from the refusal of 0.5 in the next one.
                        return PlayPart(
                            Tone(), {},
                            InstanceParameters{0, std::numeric_limits<float>::quiet_NaN(), 0, true});
                    }},
        RefusedCase{"LevelAboveZero",
                    [] {
                        return PlayPart(Tone(), {}, InstanceParameters{0, 0.5f, 0, true});
                    }},
        RefusedCase{"NoSources", [] { return PlayPart(PartSpec{}, {}, {}); }},
        RefusedCase{
            "MixedRates",
            [] {
                // The sources of one part follow one another in one stream of frames, so a part
                // that changes from 48000 to 44100 Hz midway is refused, although each source
                // would be valid alone.
                return PlayPart(PartOf({ToneSource(440.0, 48000, 10), ToneSource(440.0, 44100, 10)}), {}, {});
            }},
        RefusedCase{"FormatOverrideOutsideASequence",
                    [] {
                        // The same three fields are accepted in segments appended to a sequence,
                        // so it is the use in a plain PlayPart that is refused here, not the
                        // values.
                        return PlayPart(With([](PartSpec& s) {
                                            s.formatOverride = true;
                                            s.channelsOverride = 2;
                                            s.rateOverride = 44100;
                                        }),
                                        {}, {});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted counterpart of LoopingInModeOne: without the looping flag the same two parts get a
// key.
TEST(PlaybackServiceThreaded, ModeOneWithTwoPartsIsAccepted) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    EXPECT_NE(PlayParts(RequestsOf(Tones(2)), {}, 1), 0u);
}

// Parts count against the limit from creation, not from the moment they play: no instance here is
// ever resumed, yet the limit is reached.
TEST(PlaybackServiceThreaded, ReservedPartsRefuseCreationsUntilAReleaseReturnsThem) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < 128; ++i) { // 128 x 8 = 1024 parts
        keys.push_back(PlayParts(RequestsOf(Tones(8)), {}, 0));
        ASSERT_NE(keys.back(), 0u);
        // True at i = 63 and i = 127, so at most 64 creations lie between two passes.
        if (i % 64 == 63)
            ASSERT_TRUE(Synchronize()); // keeps the queue below its limit
    }
    // This would be part 1025. It needs a single part, so the refusal shows that nothing is left.
    EXPECT_EQ(PlayTone(), 0u);
    // Returns eight parts at once, more than the one needed below. The second release of the same
    // key fails, so those parts cannot be given back twice.
    EXPECT_TRUE(ReleaseInstance(keys[5]));
    EXPECT_FALSE(ReleaseInstance(keys[5]));
    EXPECT_NE(PlayTone(), 0u);
}

TEST(PlaybackServiceThreaded, AFullCommandQueueRefusesPostsButNotReleasesOrAudibility) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t kept = PlayTone();
    const std::uint64_t released = PlayTone();
    // Lets the thread take both creations first, so the queue is empty when the filling starts.
    ASSERT_TRUE(Synchronize());
    {
        // The park ends with this block. That has to happen before the Synchronize that follows,
        // which waits for a pass of the very thread held here.
        DeviceThreadPark park; // the playback thread waits in the output until released
        int accepted = 0;
        // The thread may take what was posted before it blocks, then the queue fills and refuses; a
        // release and an audibility change queue nothing and still work.
        while (accepted < 5000 && ResumeInstance(kept))
            ++accepted;
        // The upper bound of 5000 stops the loop if the queue never refuses, and the second check
        // turns that into a failure. The lower bound makes sure that the refusal came from a full
        // queue and not from the first post.
        EXPECT_GE(accepted, 256);
        EXPECT_LT(accepted, 5000);
        EXPECT_TRUE(SetInstanceAudible(kept, false));
        EXPECT_TRUE(ReleaseInstance(released));
    }
    EXPECT_TRUE(Synchronize());
    // Posting works again once a pass has drained the queue, and the kept instance has survived
    // the refusals.
    EXPECT_TRUE(PauseInstance(kept));
    // State 0 is what a key without an instance reports, so the release made while the thread was
    // parked took effect.
    EXPECT_EQ(QueryInstanceStatus(released).state, 0);
}

TEST(PlaybackServiceThreaded, EndSequenceClosesASequenceOnce) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    // The last argument says whether the sequence is closed at creation. This one stays open and
    // can be closed later; the next is closed from the start.
    const std::uint64_t sequence = PlaySequence(3, RequestsOf(Tones(1)), {}, false);
    const std::uint64_t closed = PlaySequence(3, RequestsOf(Tones(1)), {}, true);
    const std::uint64_t single = PlayTone();
    EXPECT_TRUE(EndSequence(sequence));
    EXPECT_FALSE(EndSequence(sequence));
    EXPECT_FALSE(EndSequence(closed));
    // A plain instance is no sequence, so it can be neither closed nor extended.
    EXPECT_FALSE(EndSequence(single));
    EXPECT_FALSE(AppendSegment(single, 4, Tones(1), false, {}));
    EXPECT_FALSE(AppendSegment(closed, 3, Tones(1), false, {}));   // not above the last number
    EXPECT_FALSE(AppendSegment(closed, 4, Tones(1), false, {{}})); // a block for a part it does not add
    // Being closed does not bar a further segment. Number 4 is still free here because the refused
    // call before it did not use it up.
    EXPECT_TRUE(AppendSegment(closed, 4, Tones(1), false, {}));
}

// The number of parameter blocks has to equal the number of parts: one block suits the single
// tone, while three parts refuse both one block and two.
TEST(PlaybackServiceThreaded, UpdatesNeedOneBlockPerPart) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t one = PlayTone();
    const std::uint64_t three = PlayParts(RequestsOf(Tones(3)), {}, 0);
    EXPECT_TRUE(UpdatePart(one, {}, {}));
    EXPECT_FALSE(UpdatePart(three, {}, {}));
    EXPECT_FALSE(UpdateParts(three, {{}, {}}, {}));
    EXPECT_TRUE(UpdateParts(three, {{}, {}, {}}, InstanceParameters{2, -6.0f, 0, true}));
    EXPECT_TRUE(ReleaseInstance(one));
    // After a release the key is refused everywhere, and the queries answer with an empty list
    // instead of an error.
    EXPECT_FALSE(UpdatePart(one, {}, {}));
    EXPECT_FALSE(ResumeInstance(one));
    EXPECT_TRUE(QueryPartStatuses(one).empty());
}

TEST(PlaybackServiceThreaded, SynchronizeReturnsAfterAPassAndFalseOnceStopped) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key = PlayTone();
    EXPECT_TRUE(Synchronize());
    // Created and not asked to play: state 1 and no part statuses, even after passes.
    EXPECT_EQ(QueryInstanceStatus(key).state, State::Created);
    EXPECT_TRUE(QueryPartStatuses(key).empty());
    StopService();
    EXPECT_FALSE(Synchronize());
    // Before the stop the same key reported Created; stopping drops the instances, so it now
    // reports 0 like an unknown key.
    EXPECT_EQ(QueryInstanceStatus(key).state, 0);
}

// Four slots: the first instance takes two, the second needs three of the two left and waits, the
// third needs one and gets it. The tones last one second, so none ends during the two short
// renders and frees a slot by itself.
TEST(PlaybackServiceThreaded, AThreePartCandidateIsPassedOverForALaterOnePartOneWhenTwoSlotsAreFree) {
    Output::Settings settings = LoopbackSettings();
    settings.activeSlotLimit = 4;
    PlaybackKit kit(PlaybackLimits(), settings);
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t first =
        PlayParts(RequestsOf(Tones(2, 48000)), InstanceParameters{9, 0.0f, 0, true}, 0);
    const std::uint64_t three = PlayParts(RequestsOf(Tones(3, 48000)), {}, 0);
    const std::uint64_t one = PlayPart(Tone(440.0, 48000), {}, {});
    for (const std::uint64_t key : {first, three, one})
        ASSERT_TRUE(ResumeInstance(key));
    kit.Render(4096);
    EXPECT_EQ(QueryInstanceStatus(three).state, State::Waiting);
    for (const std::uint64_t key : {first, one}) {
        // Starting counts as well as Playing, since both mean that the instance got its slots.
        const std::int32_t state = QueryInstanceStatus(key).state;
        EXPECT_TRUE(state == State::Playing || state == State::Starting) << state;
    }
    // Once the first instance is released its slots go to the three parts.
    ASSERT_TRUE(ReleaseInstance(first));
    kit.Render(4096);
    const std::int32_t state = QueryInstanceStatus(three).state;
    EXPECT_TRUE(state == State::Playing || state == State::Starting) << state;
}

TEST(PlaybackServiceThreaded, AnErrorInACommandFailsItsInstanceAndTheThreadGoesOn) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key =
        PlaySequence(1, RequestsOf({PartOf({ToneSource(440.0, 2147483647u, 16)})}), {}, false);
    // Overrides the format to the first segment's rate while the source keeps another one. The
    // three source rates share no factor: a common multiple of two of them is near 2^62 and fits
    // in 64 bits, one of all three is near 2^93 and does not.
    const auto overriding = [](std::uint32_t rate) {
        PartSpec spec = PartOf({ToneSource(440.0, rate, 16)});
        spec.formatOverride = true;
        spec.channelsOverride = 1;
        spec.rateOverride = 2147483647u;
        return spec;
    };
    std::vector<PartSpec> second;
    second.push_back(overriding(2147483629u));
    std::vector<PartSpec> third;
    third.push_back(overriding(2147483587u));
    // Both appends return true: the error arises only when the playback thread carries out the
    // command, so the caller learns of it from the instance's state and result.
    ASSERT_TRUE(AppendSegment(key, 2, std::move(second), false, {}));
    ASSERT_TRUE(AppendSegment(key, 3, std::move(third), false, {})); // its grid cannot be represented
    ASSERT_TRUE(Synchronize());
    EXPECT_EQ(QueryInstanceStatus(key).state, State::Failed);
    EXPECT_EQ(QueryInstanceStatus(key).result, Result::NoAudioOrRefused);
    const std::uint64_t next = PlayTone();
    ASSERT_TRUE(ResumeInstance(next));
    // Accepts Starting or any state numbered above it, since a tone of 0.1 s may already be
    // further on when it is polled.
    EXPECT_TRUE(kit.PassUntil([&] { return QueryInstanceStatus(next).state >= State::Starting; }));
}

TEST(AudioServicesThreaded, AFailedPlaybackStartLeavesReaderAndOutputRunningForTheTeardown) {
    std::string error;
    ASSERT_TRUE(StartServices(LoopbackSettings(), error)) << error;
    EXPECT_TRUE(Playback::IsRunning());
    // The output goes while the playback service stays: the next start fails at the playback step.
    Media::StopService();
    Output::StopService();
    // Gets past the reader that still runs and starts the output again before it fails at the
    // playback service. That the output runs afterwards shows that a failed start undoes nothing.
    EXPECT_FALSE(StartServices(LoopbackSettings(), error));
    EXPECT_EQ(error, "Invalid or already initialized audio playback service");
    EXPECT_TRUE(Streaming::QueryReaderStatus().running);
    EXPECT_TRUE(Output::IsRunning());
    // One call has to take down whatever is running, including the output that the failed start
    // brought up.
    StopServices();
    EXPECT_FALSE(Playback::IsRunning());
    EXPECT_FALSE(Output::IsRunning());
    EXPECT_FALSE(Streaming::QueryReaderStatus().running);
}

} // namespace
