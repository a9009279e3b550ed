// Streams: what a submission accepts and refuses, the end mark and reopening, running dry and starting
// again, finishing, and the limits on creation.
#include "audio/output/Output.h"
#include "support/OutputLoopback.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace Engine::Audio::Output;
using Karnwick::Testing::LoopbackSettings;
using Karnwick::Testing::OutputLoopback;

// Each test of the suite below runs once for every one of these pairs, so an expectation that
// depends on the sample type or the mode has to branch on GetParam().
struct StreamKind {
    const char* name;
    std::int32_t sampleType;
    std::int32_t mode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints.
void PrintTo(const StreamKind& c, std::ostream* out) {
    *out << c.name;
}

const StreamKind Kinds[] = {
    {"CallbackInt16", SampleInt16, CallbackMode},
    {"CallbackFloat", SampleFloat32, CallbackMode},
    {"QueuedInt16", SampleInt16, QueuedMode},
    {"QueuedFloat", SampleFloat32, QueuedMode},
};

// The returned name becomes part of the test's name, so each entry of Kinds needs a distinct one
// made of letters, digits or underscores.
std::string KindName(const ::testing::TestParamInfo<StreamKind>& info) {
    return info.param.name;
}

// Submits frames of the stream's sample type, every sample the value.
Submission Submit(Handle handle, std::int32_t sampleType, std::uint32_t frames, float value = 0.25f) {
    if (sampleType == SampleFloat32) {
        const std::vector<float> samples(frames, value);
        return SubmitStreamFrames(handle, samples.data(), frames);
    }
    // The cast truncates: the default 0.25 gives 8191.75 and is stored as 8191. Values outside -1
    // to 1 would not fit the 16-bit range.
    const std::vector<std::int16_t> samples(frames, static_cast<std::int16_t>(value * 32767.0f));
    return SubmitStreamFrames(handle, samples.data(), frames);
}

// Every test gets an output of its own, built with the fixture and gone with it, so tests need not
// destroy their streams. A fatal failure in SetUp keeps the test body from running.
class OutputStreamsThreaded : public ::testing::TestWithParam<StreamKind> {
protected:
    void SetUp() override { ASSERT_TRUE(output.Started()) << output.Error(); }
    Handle Create() { return CreateStream(1, 48000, GetParam().sampleType, GetParam().mode); }

    OutputLoopback output;
};

// Two refusals are kept apart. 8193 frames could never fit a stream of 8192, so they are Invalid
// even while it is empty; a single frame that only lacks space at the moment gets NoRoom. Neither
// refusal writes a part of its frames, which is why written ends at exactly 8192.
TEST_P(OutputStreamsThreaded, TakeCapacityFramesAndNoMore) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(QuerySnapshot(handle).room, 8192);
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 8193), Submission::Invalid);
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 8192), Submission::Accepted);
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 1), Submission::NoRoom);
    const Snapshot snapshot = QuerySnapshot(handle);
    EXPECT_EQ(snapshot.written, 8192u);
    EXPECT_EQ(snapshot.room, 0);
}

TEST_P(OutputStreamsThreaded, RefuseTheOtherSampleTypeAndSamplesThatAreNotFinite) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    const std::int16_t int16[2] = {1, 2};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    if (GetParam().sampleType == SampleFloat32) {
        EXPECT_EQ(SubmitStreamFrames(handle, int16, 2), Submission::Invalid);
        // The bad sample sits between two good ones, so a check of only the first or last sample
        // would let it through.
        for (const float bad : {nan, infinity, -infinity}) {
            const float frames[3] = {0.5f, bad, 0.5f};
            EXPECT_EQ(SubmitStreamFrames(handle, frames, 3), Submission::Invalid) << bad;
        }
    } else {
        const float frames[2] = {0.5f, 0.5f};
        EXPECT_EQ(SubmitStreamFrames(handle, frames, 2), Submission::Invalid);
    }
    // The cast chooses the 16-bit form, since a bare nullptr carries no sample type. For float
    // streams the type alone is already reason to refuse.
    EXPECT_EQ(SubmitStreamFrames(handle, static_cast<const std::int16_t*>(nullptr), 2), Submission::Invalid);
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 0), Submission::Invalid);
    // Zero is what CreateStream returns when it fails, so a caller who missed that failure gets a
    // refusal here.
    EXPECT_EQ(Submit(0, GetParam().sampleType, 2), Submission::Invalid);
    // A refused submission must leave no trace, not even the good samples that came before a bad
    // one.
    EXPECT_EQ(QuerySnapshot(handle).written, 0u);
}

TEST_P(OutputStreamsThreaded, TakeNothingAfterTheEndUnlessQueuedAndReopened) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Submit(handle, GetParam().sampleType, 100), Submission::Accepted);
    ASSERT_TRUE(EndStream(handle));
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 100), Submission::Ended);
    // Only 100 of the 8192 frames are taken, yet room reads 0: after the end mark it tells what
    // may still be submitted, not what space is unused.
    EXPECT_EQ(QuerySnapshot(handle).room, 0);
    const bool queued = GetParam().mode == QueuedMode;
    EXPECT_EQ(ReopenStream(handle), queued);
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 100), queued ? Submission::Accepted : Submission::Ended);
    // Reopening does not reset the count, so a queued stream goes from 100 to 200 while a callback
    // stream stays at 100.
    EXPECT_EQ(QuerySnapshot(handle).written, queued ? 200u : 100u);
}

// The stream has no end mark, so using up its frames leaves it Starved and able to go on. No
// second PlaySource is needed: the submission itself sets it going again.
TEST_P(OutputStreamsThreaded, RunDryAndStartAgainWhenFramesArrive) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Submit(handle, GetParam().sampleType, 2000), Submission::Accepted);
    ASSERT_TRUE(PlaySource(handle));
    output.Render(4096);
    Snapshot snapshot = QuerySnapshot(handle);
    EXPECT_EQ(snapshot.state, StreamState::Starved);
    // The position counts frames of the stream that were played, not frames rendered: 4096 were
    // rendered but it stops at 2000.
    EXPECT_EQ(snapshot.position, 2000u);
    EXPECT_EQ(snapshot.restarts, 0u);
    ASSERT_EQ(Submit(handle, GetParam().sampleType, 2000), Submission::Accepted);
    snapshot = QuerySnapshot(handle);
    EXPECT_EQ(snapshot.state, StreamState::Playing);
    // The restart is counted on submission, before anything more is rendered. Neither the first
    // start nor running dry adds to it.
    EXPECT_EQ(snapshot.restarts, 1u);
    output.Render(4096);
    snapshot = QuerySnapshot(handle);
    // Positions run on across a restart, 2000 + 2000. The stream runs dry a second time here, and
    // the count of restarts stays at 1.
    EXPECT_EQ(snapshot.position, 4000u);
    EXPECT_EQ(snapshot.restarts, 1u);
}

TEST_P(OutputStreamsThreaded, FinishOncePlayedToTheEnd) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Submit(handle, GetParam().sampleType, 3000), Submission::Accepted);
    // The end mark is what makes the last state Finished; without it the same rendering would
    // leave the stream Starved.
    ASSERT_TRUE(EndStream(handle));
    ASSERT_TRUE(PlaySource(handle));
    output.Render(1024);
    // 1024 of the 3000 frames are played, so 1976 are still to come although the end is already
    // marked.
    EXPECT_EQ(QuerySnapshot(handle).state, StreamState::Playing);
    output.Render(4096);
    const Snapshot snapshot = QuerySnapshot(handle);
    EXPECT_EQ(snapshot.state, StreamState::Finished);
    EXPECT_EQ(snapshot.position, 3000u);
    EXPECT_DOUBLE_EQ(snapshot.seconds, 3000.0 / 48000.0);
    EXPECT_EQ(snapshot.restarts, 0u);
    // A finished stream neither plays again nor takes frames.
    EXPECT_FALSE(PlaySource(handle));
    EXPECT_EQ(Submit(handle, GetParam().sampleType, 10), Submission::Ended);
    EXPECT_TRUE(DestroySource(handle));
    // The first call gave the source up, so the handle no longer names one and a second destroy
    // reports failure.
    EXPECT_FALSE(DestroySource(handle));
}

// One round trip submits to several streams in order, each with its own result, and then takes the
// snapshots, which count what was just accepted.
TEST_P(OutputStreamsThreaded, SubmitSeveralAndTakeTheirSnapshotsInOneRoundTrip) {
    const Handle a = Create();
    const Handle b = Create();
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    const std::int32_t type = GetParam().sampleType;
    const std::vector<float> floats(8192, 0.25f);
    const std::vector<std::int16_t> ints(8192, 8191);
    // The submission record carries an untyped pointer, and its type field alone says how the
    // samples are to be read.
    const void* frames = type == SampleFloat32 ? static_cast<const void*>(floats.data())
                                               : static_cast<const void*>(ints.data());
    // The order matters: b is filled by the second entry, so the third finds no room. The fourth
    // would fit in a, which leaves the sample type as the only reason to refuse it. 1 - type gives
    // the other type only while the two constants are 0 and 1.
    const FrameSubmission submissions[] = {{a, frames, 100, type},
                                           {b, frames, 8192, type},
                                           {b, frames, 1, type},
                                           {a, frames, 50, 1 - type},
                                           {0, frames, 10, type}};
    Submission results[5] = {};
    const Handle handles[] = {a, b};
    Snapshot snapshots[2] = {};
    ASSERT_TRUE(SubmitAndQuerySnapshots(submissions, results, handles, snapshots));
    EXPECT_EQ(results[0], Submission::Accepted);
    EXPECT_EQ(results[1], Submission::Accepted);
    EXPECT_EQ(results[2], Submission::NoRoom) << "after the stream was filled in the same round trip";
    EXPECT_EQ(results[3], Submission::Invalid) << "the other sample type";
    EXPECT_EQ(results[4], Submission::Invalid) << "no stream";
    EXPECT_EQ(snapshots[0].written, 100u);
    // 8192 - 100: the refused 50 frames take no room, and the refusals between do not stop later
    // entries from getting their own results.
    EXPECT_EQ(snapshots[0].room, 8092);
    EXPECT_EQ(snapshots[1].written, 8192u);
    EXPECT_EQ(snapshots[1].room, 0);
    // One result slot for five submissions: the whole call is refused instead of reporting only
    // some of the outcomes.
    Submission none[1] = {};
    EXPECT_FALSE(SubmitAndQuerySnapshots(submissions, none, handles, snapshots)) << "results too short";
}

// A batch's mark holds while neither the mixer nor a command has moved anything: a callback stream on its
// own then reports the same again. Queued streams get no valid mark.
TEST_P(OutputStreamsThreaded, ABatchMarkHoldsUntilTheMixerOrACommandMoves) {
    const Handle handle = Create();
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(Submit(handle, GetParam().sampleType, 4000), Submission::Accepted);
    ASSERT_TRUE(PlaySource(handle));
    const Handle handles[] = {handle};
    // A batch without submissions only asks for snapshots, but it still counts as a command and so
    // ends the hold of every earlier mark.
    const auto batch = [&](SnapshotMark& mark) {
        Snapshot snapshot[1] = {};
        EXPECT_TRUE(SubmitAndQuerySnapshots({}, {}, handles, snapshot, &mark));
        return snapshot[0];
    };
    SnapshotMark first;
    const Snapshot before = batch(first);
    const bool callback = GetParam().mode == CallbackMode;
    EXPECT_EQ(first.valid, callback);
    EXPECT_EQ(SnapshotsStillHold(first), callback);
    SnapshotMark second;
    // Nothing is rendered between the two batches, so the stream must report the same values in
    // either mode, even where no mark can promise it.
    const Snapshot same = batch(second);
    EXPECT_EQ(same.state, before.state);
    EXPECT_EQ(same.position, before.position);
    EXPECT_EQ(same.room, before.room);
    // The steps below compare valid marks, which queued streams do not get.
    if (!callback)
        return;
    EXPECT_FALSE(SnapshotsStillHold(first)) << "the second batch was a command";
    EXPECT_TRUE(SnapshotsStillHold(second));
    // A single mixing period is enough to move a playing stream and end the mark.
    output.Render(output.MixingPeriod());
    EXPECT_FALSE(SnapshotsStillHold(second)) << "the mixer ran";
    SnapshotMark third;
    // The batch inside the expectation also fills the third mark, so this must run before that
    // mark is asked about.
    EXPECT_GT(batch(third).position, before.position);
    EXPECT_TRUE(SnapshotsStillHold(third));
    // Nothing is rendered after the third batch, so only the pause can be what ends its mark.
    ASSERT_TRUE(PauseSource(handle));
    EXPECT_FALSE(SnapshotsStillHold(third)) << "a command ran";
    EXPECT_FALSE(SnapshotsStillHold(SnapshotMark{})) << "no valid mark";
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputStreamsThreaded, ::testing::ValuesIn(Kinds), KindName);

struct CreationLimitCase {
    const char* name;
    // With 32768 bytes a stream, 33554432 is exactly 1024 streams, so the budget refuses none of
    // those that the source limit allows. 3 * 32768 + 32767 is one byte short of a fourth stream,
    // so three are made.
    std::uint64_t byteBudget;
    std::uint64_t sourceLimit;
    // Must be at least 1, since the test gives the first stream back.
    int created; // streams made before the next one is refused
};

void PrintTo(const CreationLimitCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputStreamCreationThreaded : public ::testing::TestWithParam<CreationLimitCase> {};

TEST_P(OutputStreamCreationThreaded, IsRefusedAtTheSourceLimitOrWithoutBudget) {
    Settings settings = LoopbackSettings();
    settings.byteBudget = GetParam().byteBudget;
    settings.sourceLimit = GetParam().sourceLimit;
    OutputLoopback output(settings);
    ASSERT_TRUE(output.Started()) << output.Error();
    std::vector<Handle> handles;
    for (int i = 0; i < GetParam().created; ++i) {
        handles.push_back(CreateStream(1, 48000, SampleInt16, QueuedMode));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    EXPECT_EQ(CreateStream(1, 48000, SampleInt16, QueuedMode), 0u);
    // The refused attempt must not be counted as a source in use.
    EXPECT_EQ(QueryInformation().sourcesInUse, static_cast<std::uint64_t>(GetParam().created));
    // Giving one back makes room again.
    ASSERT_TRUE(DestroySource(handles.front()));
    EXPECT_NE(CreateStream(1, 48000, SampleInt16, QueuedMode), 0u);
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputStreamCreationThreaded,
                         ::testing::Values(
                             // A queued 16-bit mono stream takes 8192 frames * 2 bytes * 2.
                             CreationLimitCase{"SourceLimit", 33554432, 1024, 1024},
                             CreationLimitCase{"ByteBudget", 3 * 32768 + 32767, 1024, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each refused call spoils one argument of an otherwise valid one, so the refusal can only come
// from that argument. One and two channels are accepted, zero and three are not.
TEST(OutputStreamCreationThreaded, RefusesWhatNoStreamCanBe) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    EXPECT_EQ(CreateStream(0, 48000, SampleInt16, QueuedMode), 0u);
    EXPECT_EQ(CreateStream(3, 48000, SampleInt16, QueuedMode), 0u);
    EXPECT_EQ(CreateStream(1, 0, SampleInt16, QueuedMode), 0u);
    EXPECT_EQ(CreateStream(1, 48000, 2, QueuedMode), 0u);
    EXPECT_EQ(CreateStream(1, 48000, SampleInt16, 2), 0u);
    const Handle first = CreateStream(2, 44100, SampleFloat32, CallbackMode);
    const Handle second = CreateStream(2, 44100, SampleFloat32, CallbackMode);
    EXPECT_NE(first, 0u);
    // Handles are given out in rising order, so two creations in a row differ by one.
    EXPECT_EQ(second, first + 1);
}

} // namespace
