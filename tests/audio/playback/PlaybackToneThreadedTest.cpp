// What the playback service plays, heard on a loopback output: single parts, loops, grouped cycles and
// sequences, and how decoding failures end an instance.
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "support/PlaybackKit.h"
#include "support/TempFolder.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Playback;
using namespace Karnwick::Testing;

// Frames per second of the rendered output, used to turn seconds into frame positions:
// Render(24000) is half a second.
constexpr double Rate = 48000.0;

// The left channel of the rendered frames from first to last.
std::vector<float> Window(const std::vector<float>& stereo, double firstSecond, double lastSecond) {
    // Seconds become frame indices into this one channel: 0.3 to 0.5 s is frames 14400 to 24000.
    // The end is limited to what was rendered but the start is not, so callers must begin inside
    // the rendered span.
    const std::vector<float> left = ChannelOf(stereo, LeftChannel);
    const auto first = static_cast<std::size_t>(firstSecond * Rate);
    const auto last = std::min(left.size(), static_cast<std::size_t>(lastSecond * Rate));
    return {left.begin() + static_cast<std::ptrdiff_t>(first),
            left.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Measures one frequency only, so that two tones sounding together can be judged separately in the
// same window.
double ToneIn(const std::vector<float>& stereo, double first, double last, double frequency) {
    return ToneAmplitude(Window(stereo, first, last), Rate, frequency);
}

// A silence of no frames.
Assets::PartSource EmptySource() {
    // The rate matches the 48000 Hz tone this source is joined to below, so such a part is not
    // refused for mixed rates and gets as far as playing.
    Assets::PartSource source;
    source.codecKind = static_cast<std::uint32_t>(Assets::CodecKind::Silence);
    source.channels = 1;
    source.sampleRate = 48000;
    return source;
}

// The outcome of the wait is not returned. If the instance has not ended, the status shows a state
// that is still running and the caller's comparison of the state fails.
InstanceStatus WaitForEnd(PlaybackKit& kit, std::uint64_t key) {
    kit.PassUntil([&] { return State::Ended(QueryInstanceStatus(key).state); });
    return QueryInstanceStatus(key);
}

// 12000 frames last 0.25 s. The first window stops short of that at 0.22 s and starts at 0.03 s to
// leave room for the output's delay; the second lies wholly after the end.
TEST(PlaybackToneThreaded, APartIsHeardThenFinishesWithEveryFrameQueued) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key = PlayPart(PartOf({ToneSource(880.0, 48000, 12000)}), {}, {});
    ASSERT_TRUE(ResumeInstance(key));
    const std::vector<float> out = kit.Render(24000);
    EXPECT_GT(ToneIn(out, 0.03, 0.22, 880.0), 0.2);
    // Uses the overall level and not the 880 Hz amplitude, so that a leftover of any frequency
    // would count.
    EXPECT_LT(Rms(Window(out, 0.3, 0.5)), 1e-4);
    const InstanceStatus status = WaitForEnd(kit, key);
    EXPECT_EQ(status.state, State::Finished);
    EXPECT_EQ(status.result, Result::None);
    EXPECT_TRUE(status.endQueued);
    EXPECT_EQ(status.framesProduced, 12000u);
    EXPECT_EQ(status.framesPlayed, 12000u);
    EXPECT_EQ(ResidentBytesInUse(), 0u); // released once its last frame was queued
}

// Only the source at index 1 repeats. The count covers all its plays and not the extra ones: 2400
// frames of the first source plus 2 x 2400 of the second give 7200, where two extra repeats would
// give 9600.
TEST(PlaybackToneThreaded, ALoopCountOfTwoPlaysTheLoopTwiceThenEnds) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    PartSpec spec = PartOf({ToneSource(1000.0, 48000, 2400), ToneSource(2000.0, 48000, 2400)});
    spec.looping = true;
    spec.loopStartIndex = 1;
    spec.loopCountLimited = true;
    spec.loopCount = 2;
    const std::uint64_t key = PlayPart(std::move(spec), {}, {});
    ASSERT_TRUE(ResumeInstance(key));
    // More than the 7200 frames expected, so a loop that ran on would show up in the counts.
    kit.Render(12000);
    const InstanceStatus status = WaitForEnd(kit, key);
    EXPECT_EQ(status.state, State::Finished);
    EXPECT_EQ(status.framesProduced, 7200u);
    EXPECT_EQ(status.framesPlayed, 7200u);
}

struct FailureCase {
    const char* name;
    // Gets the test's folder because the streamed cases need a file on disk. The other cases
    // ignore it.
    std::function<std::uint64_t(const TempFolder&)> create;
    std::int32_t result;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class PlaybackFailureThreaded : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PlaybackFailureThreaded, EndsEveryPartOfTheInstanceWithTheResult) {
    // Declared before the kit and so destroyed after it, which keeps the folder in place for as
    // long as the service may read from it.
    TempFolder folder;
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key = GetParam().create(folder);
    // These failures are found while playing, not at creation, so a valid key is part of what is
    // tested. Faults found at creation belong to the refusal table of the service tests.
    ASSERT_NE(key, 0u);
    ASSERT_TRUE(ResumeInstance(key));
    const InstanceStatus status = WaitForEnd(kit, key);
    EXPECT_EQ(status.state, State::Failed);
    EXPECT_EQ(status.result, GetParam().result);
    // Parts that were sound themselves also have to carry the failure: an instance does not play
    // on with some of its parts missing.
    for (const PartStatus& part : QueryPartStatuses(key)) {
        EXPECT_EQ(part.state, State::Failed);
        EXPECT_EQ(part.result, GetParam().result);
    }
}

Assets::PartSource BrokenSource() {
    Assets::PartSource source = ToneSource(440.0, 48000, 100);
    // Works on a copy, so the bytes that the tone source shares stay as they were.
    auto odd = std::make_shared<std::vector<std::uint8_t>>(*source.residentData);
    odd->push_back(0);
    // The size is raised along with the data, so the two agree and the fault lies in the extra
    // byte itself. It must be read before the move, which leaves odd empty.
    source.size = static_cast<std::uint32_t>(odd->size());
    source.residentData = std::move(odd);
    return source;
}

// The expected result separates two kinds of failure: sources that decode but give no frames to
// play end in NoAudioOrRefused, data that cannot be read or decoded ends in DecodeFailed.
INSTANTIATE_TEST_SUITE_P(
    Tables, PlaybackFailureThreaded,
    ::testing::Values(
        FailureCase{"LoopOfZeroFrames",
                    [](const TempFolder&) {
                        // The first source gives 100 frames, then the loop starts at the empty
                        // one. Repeating it would never yield a frame, so the instance has to fail
                        // instead of looping for ever.
                        PartSpec spec = PartOf({ToneSource(440.0, 48000, 100), EmptySource()});
                        spec.looping = true;
                        spec.loopStartIndex = 1;
                        return PlayPart(std::move(spec), {}, {});
                    },
                    Result::NoAudioOrRefused},
        FailureCase{"OneOfThreePartsFailsToDecode",
                    [](const TempFolder&) {
                        // The middle part first plays 4800 good frames and then meets the broken
                        // source. Its neighbours last a full second, so they are still running
                        // when the failure has to end them.
                        return PlayParts(RequestsOf({PartOf({ToneSource(440.0, 48000, 48000)}),
                                                     PartOf({ToneSource(880.0, 48000, 4800), BrokenSource()}),
                                                     PartOf({ToneSource(660.0, 48000, 48000)})}),
                                         {}, 0);
                    },
                    Result::DecodeFailed},
        FailureCase{
            "GroupWhosePartsYieldNothing",
            [](const TempFolder&) {
                // In mode 1 the cycle is as long as the longest part. Here that is zero frames, so
                // there is nothing to repeat.
                return PlayParts(RequestsOf({PartOf({EmptySource()}), PartOf({EmptySource()})}), {}, 1);
            },
            Result::NoAudioOrRefused},
        FailureCase{"TruncatedStreamedFile",
                    [](const TempFolder& folder) {
                        Assets::PartSource source =
                            StreamedToneSource(folder / "tone.sbf", 440.0, 48000, 4800);
                        // The file object and the source both claim 19200 bytes, so the two sizes
                        // agree and the part is accepted. The shortfall shows only when the data
                        // is read.
                        source.streamFile = std::make_shared<Streaming::File>(folder / "tone.sbf", 19200);
                        source.size = 19200;
                        return PlayPart(PartOf({source}), {}, {});
                    },
                    Result::DecodeFailed},
        FailureCase{"StreamedFileGone",
                    [](const TempFolder& folder) {
                        Assets::PartSource source =
                            StreamedToneSource(folder / "tone.sbf", 440.0, 48000, 4800);
                        // Removed after the source was built but before the instance exists:
                        // creation still succeeds, and the loss shows only when the stream is
                        // read.
                        std::filesystem::remove(folder / "tone.sbf");
                        return PlayPart(PartOf({source}), {}, {});
                    },
                    Result::DecodeFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the output away in the middle of a tone. The render covers 2048 of its 48000 frames, so
// the instance cannot have finished by itself.
TEST(PlaybackToneThreaded, AStreamLostWithTheOutputFailsItsInstanceAndTheThreadGoesOn) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key = PlayPart(PartOf({ToneSource(440.0, 48000, 48000)}), {}, {});
    ASSERT_TRUE(ResumeInstance(key));
    kit.Render(2048);
    // Makes sure that the failure below comes from the stop and did not happen earlier.
    ASSERT_FALSE(State::Ended(QueryInstanceStatus(key).state));
    Output::StopService(); // the device is gone with every stream
    const InstanceStatus status = WaitForEnd(kit, key);
    EXPECT_EQ(status.state, State::Failed);
    EXPECT_EQ(status.result, Result::OutputFailed);
    // Passes go on and new instances are still accepted with no output running: only the instance
    // that lost its stream has failed.
    EXPECT_TRUE(Synchronize());
    EXPECT_NE(PlayPart(PartOf({ToneSource(440.0, 48000, 480)}), {}, {}), 0u);
}

TEST(PlaybackToneThreaded, AGroupRepeatsInCyclesOfItsLongestPartWithTheShorterPaddedWithSilence) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    // 1.0 s at 44100 Hz and 1.5 s at 22050 Hz: a cycle of 33075 frames at 22050 Hz.
    const std::uint64_t key = PlayParts(
        RequestsOf({PartOf({ToneSource(500.0, 44100, 44100)}), PartOf({ToneSource(1500.0, 22050, 33075)})}),
        {}, 1);
    ASSERT_TRUE(ResumeInstance(key));
    // 2.3 s covers the first cycle of 1.5 s and 0.8 s of the second, enough to hear both tones
    // begin again.
    const std::vector<float> out = kit.Render(static_cast<std::size_t>(2.3 * Rate));
    EXPECT_GT(ToneIn(out, 0.1, 0.9, 500.0), 0.1);
    EXPECT_LT(ToneIn(out, 1.1, 1.4, 500.0), 0.01); // the padding
    EXPECT_GT(ToneIn(out, 1.1, 1.4, 1500.0), 0.1);
    EXPECT_GT(ToneIn(out, 1.6, 2.2, 500.0), 0.1); // the second cycle
    EXPECT_GT(ToneIn(out, 1.6, 2.2, 1500.0), 0.1);
    const std::vector<PartStatus> parts = QueryPartStatuses(key);
    ASSERT_EQ(parts.size(), 2u);
    // The first part's count includes its padding: a cycle of 1.5 s at 44100 Hz is 66150 frames,
    // 44100 of tone and 22050 of silence.
    EXPECT_GE(parts[0].framesProduced, 66150u);
    EXPECT_GE(parts[1].framesProduced, 33075u);
    // A group in mode 1 repeats without end, so it is still playing and the test does not wait for
    // it to finish.
    EXPECT_EQ(QueryInstanceStatus(key).state, State::Playing);
}

// Renders one mixing period at a time and collects the events after each, so they arrive in the
// order in which the sequence produced them. The total is rounded up to whole periods.
std::vector<SequenceEvent> CollectEvents(PlaybackKit& kit, std::uint64_t key, std::size_t frames) {
    std::vector<SequenceEvent> events;
    const std::size_t period = kit.Output().MixingPeriod();
    for (std::size_t done = 0; done < frames; done += period) {
        kit.Render(period);
        for (SequenceEvent& event : TakeSequenceEvents(key))
            events.push_back(std::move(event));
    }
    return events;
}

TEST(PlaybackToneThreaded, SegmentsOfUnequalPartsStretchToTheLongestAndReportTheirOwnLengths) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    // The parts of the first segment last 9600 and 4800 frames. The shorter one is filled up to
    // 9600 so that both reach the second segment together.
    const std::uint64_t key = PlaySequence(
        1, RequestsOf({PartOf({ToneSource(500.0, 48000, 9600)}), PartOf({ToneSource(700.0, 48000, 4800)})}),
        {}, false);
    std::vector<PartSpec> second;
    second.push_back(PartOf({ToneSource(900.0, 48000, 4800)}));
    second.push_back(PartOf({ToneSource(1100.0, 48000, 4800)}));
    // The true marks this segment as the last, which lets the sequence finish by itself after 9600
    // + 4800 = 14400 frames, well inside the 24000 rendered.
    ASSERT_TRUE(AppendSegment(key, 2, std::move(second), true, {}));
    ASSERT_TRUE(ResumeInstance(key));
    const std::vector<SequenceEvent> events = CollectEvents(kit, key, 24000);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].segment, 1u);
    EXPECT_EQ(events[0].kind, 0);
    // The reported length is each part's own, 9600 and 4800, while the switch lies at 9600 for
    // both. A reader of these events must not take the length for the boundary.
    EXPECT_EQ(events[0].lengthFrames, (std::vector<std::uint64_t>{9600, 4800}));
    EXPECT_EQ(events[0].switchFrames, (std::vector<std::uint64_t>{9600, 9600}));
    EXPECT_EQ(events[0].startFrames, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(events[0].rates, (std::vector<std::uint32_t>{48000, 48000}));
    // The event of kind 1 for the first segment comes at no fixed index, so the whole list is
    // searched.
    bool heard = false;
    for (const SequenceEvent& event : events)
        heard = heard || (event.segment == 1 && event.kind == 1);
    EXPECT_TRUE(heard);
    EXPECT_EQ(WaitForEnd(kit, key).state, State::Finished);
}

// At 48000 Hz a period of 1000 Hz is 48 frames and 12000 frames hold exactly 250 of them. Any gap,
// lost frame or repeated frame at the join would therefore break the phase.
TEST(PlaybackToneThreaded, SameFormatSegmentsFollowWithoutAGapOrAClick) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    // 0.25 s of 1000 Hz is a whole number of periods: the second segment continues the first's phase.
    const std::uint64_t key =
        PlaySequence(1, RequestsOf({PartOf({ToneSource(1000.0, 48000, 12000)})}), {}, false);
    std::vector<PartSpec> second;
    second.push_back(PartOf({ToneSource(1000.0, 48000, 12000)}));
    ASSERT_TRUE(AppendSegment(key, 2, std::move(second), true, {}));
    ASSERT_TRUE(ResumeInstance(key));
    const std::vector<float> left = ChannelOf(kit.Render(36000), LeftChannel);
    // Skips the output's delay by finding the first sample that is not silent, since the start
    // position in the render is not fixed.
    std::size_t onset = 0;
    while (onset < left.size() && std::abs(left[onset]) < 1e-3f)
        ++onset;
    ASSERT_LT(onset + 24000, left.size());
    // Takes both segments in one piece, join included, but stops ten frames short of 24000 so that
    // the end of the tone is not mistaken for a click.
    const std::vector<float> tone(left.begin() + static_cast<std::ptrdiff_t>(onset),
                                  left.begin() + static_cast<std::ptrdiff_t>(onset + 23990));
    const double amplitude = ToneAmplitude(tone, Rate, 1000.0);
    EXPECT_GT(amplitude, 0.2);
    // A click is a step between samples larger than a pure sine of this amplitude can make. The
    // amplitude is raised by 2 % to allow for the error of the measurement.
    EXPECT_LT(StepExcess(tone, Rate, 1000.0, amplitude * 1.02), 0.002);
    EXPECT_EQ(WaitForEnd(kit, key).state, State::Finished);
}

TEST(PlaybackToneThreaded, ASegmentWithAnExtraPartStartsItAtTheSegmentBoundary) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key =
        PlaySequence(1, RequestsOf({PartOf({ToneSource(500.0, 48000, 12000)})}), {}, false);
    std::vector<PartSpec> second;
    second.push_back(PartOf({ToneSource(700.0, 48000, 12000)}));
    second.push_back(PartOf({ToneSource(1300.0, 48000, 12000)}));
    // One parameter block for the one part that the segment adds. The part that already exists
    // keeps its own and gets none here.
    ASSERT_TRUE(AppendSegment(key, 2, std::move(second), true, {Output::SourceParameters{}}));
    ASSERT_TRUE(ResumeInstance(key));
    const std::vector<float> out = kit.Render(static_cast<std::size_t>(1.0 * Rate));
    // The boundary lies at 12000 frames, 0.25 s, and the second segment ends at 0.5 s. The windows
    // stay clear of both points to allow for the output's delay.
    EXPECT_GT(ToneIn(out, 0.05, 0.2, 500.0), 0.1);
    EXPECT_LT(ToneIn(out, 0.05, 0.2, 1300.0), 0.01) << "the added part waits for its segment";
    EXPECT_GT(ToneIn(out, 0.32, 0.45, 700.0), 0.1);
    EXPECT_GT(ToneIn(out, 0.32, 0.45, 1300.0), 0.1) << "the added part joins at the boundary";
    EXPECT_EQ(WaitForEnd(kit, key).state, State::Finished);
    // The status list has grown from one part to two: the added part stays with the instance and
    // ends with it.
    const std::vector<PartStatus> parts = QueryPartStatuses(key);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].state, State::Finished);
}

TEST(PlaybackToneThreaded, ASegmentInAnotherFormatIsHandedOverToANewStream) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    const std::uint64_t key =
        PlaySequence(1, RequestsOf({PartOf({ToneSource(500.0, 48000, 12000)})}), {}, false);
    std::vector<PartSpec> second;
    // 11025 stereo frames at 22050 Hz last 0.5 s, so after the first segment this one sounds from
    // 0.25 to 0.75 s.
    second.push_back(PartOf({ToneSource(800.0, 22050, 11025, 2)}));
    // The override names the source's own format, which differs from the mono 48000 Hz stream of
    // the first segment. The sequence therefore has to change streams at the boundary.
    second[0].formatOverride = true;
    second[0].channelsOverride = 2;
    second[0].rateOverride = 22050;
    ASSERT_TRUE(AppendSegment(key, 2, std::move(second), true, {}));
    ASSERT_TRUE(ResumeInstance(key));
    const std::vector<float> out = kit.Render(static_cast<std::size_t>(1.2 * Rate));
    EXPECT_GT(ToneIn(out, 0.05, 0.2, 500.0), 0.1);
    // The new stream must stay silent until the first segment is over, and below the old one must
    // be silent after it: the two do not overlap in either window.
    EXPECT_LT(ToneIn(out, 0.05, 0.2, 800.0), 0.01);
    EXPECT_GT(ToneIn(out, 0.35, 0.7, 800.0), 0.1) << "the second segment plays on its own stream";
    EXPECT_LT(ToneIn(out, 0.35, 0.7, 500.0), 0.01);
    EXPECT_EQ(WaitForEnd(kit, key).state, State::Finished);
}

TEST(PlaybackToneThreaded, EndSequenceWithNothingPendingLetsTheSequenceFinish) {
    PlaybackKit kit;
    ASSERT_TRUE(kit.Started()) << kit.Error();
    // The first segment carries number 5: a sequence may start at any number above zero, and later
    // ones only have to be higher.
    const std::uint64_t key =
        PlaySequence(5, RequestsOf({PartOf({ToneSource(600.0, 48000, 2400)})}), {}, false);
    ASSERT_TRUE(ResumeInstance(key));
    // 9600 frames are four times the segment's 2400, so it has run out long before the check. An
    // open sequence waits there for an append or for its end.
    kit.Render(9600);
    EXPECT_FALSE(State::Ended(QueryInstanceStatus(key).state)); // waits at the segment end
    ASSERT_TRUE(EndSequence(key));
    kit.Render(4800);
    EXPECT_EQ(WaitForEnd(kit, key).state, State::Finished);
}

} // namespace
