// A part player on its own, feeding a loopback output's stream from the test's thread.
#include "audio/output/Output.h"
#include "audio/playback/PartPlayer.h"
#include "support/OutputLoopback.h"
#include "support/PlaybackKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Playback;
using namespace Karnwick::Testing;

// A player of a long tone on a new queued float stream, admitted and asked to play.
std::unique_ptr<PartPlayer> TonePlayer(bool holdAtEnd) {
    // The tone's 96000 frames are more than any stream here can hold, so no test reaches the end
    // of the part by feeding alone.
    PartEntry entry;
    entry.spec = PartOf({ToneSource(440.0, 48000, 96000)});
    auto player = std::make_unique<PartPlayer>();
    player->Assign(entry);
    // Must agree with the sample type of the stream created below, because a stream refuses frames
    // of the other type.
    player->floatOutput = true;
    player->holdAtEnd = holdAtEnd;
    player->handover = holdAtEnd;
    // Needs a started output, so each test builds its loopback first. A failed creation leaves 0
    // here.
    player->source = Output::CreateStream(1, 48000, Output::SampleFloat32, Output::QueuedMode);
    player->admitted = true;
    player->requested = State::Playing;
    return player;
}

// The first pass must leave room in the stream. With nothing rendered in between, a full stream
// could not show whether a paused part goes on feeding.
Output::Settings LargeStreams() {
    Output::Settings settings = LoopbackSettings();
    settings.streamFrames = 32768;
    return settings;
}

TEST(PartPlayerThreaded, AStreamWithoutRoomIsSubmittedNothing) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    auto player = TonePlayer(false);
    ASSERT_NE(player->source, 0u);
    const std::vector<float> filler(4096, 0.0f);
    // Two submissions fill the default 8192 frames and the third is refused, which ends the loop.
    while (Output::SubmitStreamFrames(player->source, filler.data(), 4096) == Output::Submission::Accepted) {
    }
    const std::uint64_t written = Output::QuerySnapshot(player->source).written;
    player->Step(false, false);
    EXPECT_EQ(Output::QuerySnapshot(player->source).written, written);
    // The player must not produce frames it cannot hand over, as they would be missing from the
    // tone later.
    EXPECT_EQ(player->status.framesProduced, 0u);
    // A full stream is a reason to wait and must not be taken for the end of the part.
    EXPECT_FALSE(State::Ended(player->status.state));
}

struct PausedCase {
    const char* name;
    bool holdAtEnd;
    bool feeds;
};

class PausedPartThreaded : public ::testing::TestWithParam<PausedCase> {};

// No frames are rendered, so written can grow only through the player. The second pass has to
// pause the stream in both cases, and only the holding part may submit more in that same pass.
TEST_P(PausedPartThreaded, KeepsFeedingOnlyWhenItHoldsAtItsEnd) {
    OutputLoopback output(LargeStreams());
    ASSERT_TRUE(output.Started()) << output.Error();
    auto player = TonePlayer(GetParam().holdAtEnd);
    player->Step(false, false); // fills and starts the stream
    // Either state will do, as the stream may not be reported as playing yet after a single pass.
    ASSERT_EQ(player->status.state == State::Playing || player->status.state == State::Starting, true);
    const std::uint64_t written = Output::QuerySnapshot(player->source).written;
    ASSERT_GT(written, 0u);
    player->requested = State::Paused;
    player->Step(false, false);
    EXPECT_EQ(player->status.state, State::Paused);
    EXPECT_EQ(Output::QuerySnapshot(player->source).state, Output::StreamState::Paused);
    EXPECT_EQ(Output::QuerySnapshot(player->source).written > written, GetParam().feeds);
}

INSTANTIATE_TEST_SUITE_P(Tables, PausedPartThreaded,
                         ::testing::Values(PausedCase{"HoldAtEnd", true, true},
                                           PausedCase{"Plain", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A playing part whose stream is full is given the same snapshot pass after pass (the mixer does not move
// here); a pause asked between two such passes is still carried out.
TEST(PartPlayerThreaded, AFullStreamGivenTheSameSnapshotStillPausesWhenAsked) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    auto player = TonePlayer(false);
    ASSERT_NE(player->source, 0u);
    // The snapshot is handed over before each step, so the player works from what it was given for
    // this pass.
    const auto pass = [&] {
        player->KnowSnapshot(Output::QuerySnapshot(player->source));
        player->Step(false, false);
    };
    // The bound of 8 passes keeps the test from hanging should the player stop feeding; the check
    // for a full stream then fails instead.
    for (int i = 0; i < 8 && Output::QuerySnapshot(player->source).room > 0; ++i)
        pass();
    const Output::Snapshot full = Output::QuerySnapshot(player->source);
    ASSERT_EQ(full.room, 0);
    ASSERT_EQ(full.state, Output::StreamState::Playing);
    pass();
    pass();
    EXPECT_EQ(player->status.state, State::Playing);
    EXPECT_EQ(Output::QuerySnapshot(player->source).written, full.written);

    player->requested = State::Paused;
    // Only the request has changed since the last pass. A player that skipped its work because the
    // snapshot is the same would miss it.
    pass();
    EXPECT_EQ(player->status.state, State::Paused);
    EXPECT_EQ(Output::QuerySnapshot(player->source).state, Output::StreamState::Paused);
}

// The player is asked to play, as TonePlayer sets it up, and still may only fill the stream during
// this step.
TEST(PartPlayerThreaded, APrefilledPartNeverStartsItsStream) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    auto player = TonePlayer(true);
    // A start other than zero shows that the queued count is a place on the timeline: 4096 frames
    // written would give 5096.
    player->timelineStartFrame = 1000;
    player->Step(true, true);
    const Output::Snapshot snapshot = Output::QuerySnapshot(player->source);
    EXPECT_NE(snapshot.state, Output::StreamState::Playing);
    EXPECT_GT(snapshot.written, 0u);
    EXPECT_EQ(player->status.framesQueued, 1000 + snapshot.written);
}

} // namespace
