// Sources and active slots: playing takes a slot, stealing one from a paused source when none is free;
// stopping keeps it; suspending and destroying give it back.
#include "audio/output/Output.h"
#include "support/OutputLoopback.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

using namespace Engine::Audio::Output;
using Karnwick::Testing::LoopbackSettings;
using Karnwick::Testing::OutputLoopback;

// A queued stream with frames, so that it can play.
Handle PlayableStream() {
    const Handle handle = CreateStream(1, 48000, SampleInt16, QueuedMode);
    const std::vector<std::int16_t> frames(4000, 100);
    if (handle != 0 && SubmitStreamFrames(handle, frames.data(), 4000) != Submission::Accepted)
        return 0;
    return handle;
}

struct StealCase {
    const char* name;
    bool pauseAll;   // pause every slot holder after it started
    bool playsExtra; // whether one more source plays
};

void PrintTo(const StealCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputSourcesThreaded : public ::testing::TestWithParam<StealCase> {};

TEST_P(OutputSourcesThreaded, OneMoreSourceStealsTheFirstPausedSlotOrNone) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    std::vector<Handle> holders;
    for (int i = 0; i < 256; ++i) {
        holders.push_back(PlayableStream());
        ASSERT_NE(holders.back(), 0u);
        ASSERT_TRUE(PlaySource(holders.back())) << i;
        if (GetParam().pauseAll)
            ASSERT_TRUE(PauseSource(holders.back()));
    }
    EXPECT_EQ(FreeVoiceSlots(), 0u);
    const Handle extra = PlayableStream();
    ASSERT_NE(extra, 0u);
    EXPECT_EQ(PlaySource(extra), GetParam().playsExtra);
    EXPECT_EQ(FreeVoiceSlots(), 0u);
    EXPECT_EQ(QueryInformation().activeSlotsInUse, 256u);
    EXPECT_EQ(QuerySnapshot(extra).state,
              GetParam().playsExtra ? StreamState::Playing : StreamState::Initial);
    // The victim (when there is one) is still paused, without its slot: it plays again by stealing in turn.
    int paused = 0;
    for (const Handle holder : holders)
        paused += QuerySnapshot(holder).state == StreamState::Paused ? 1 : 0;
    EXPECT_EQ(paused, GetParam().pauseAll ? 256 : 0);
    if (GetParam().playsExtra) {
        ASSERT_TRUE(PauseSource(extra));
        int playable = 0;
        for (const Handle holder : holders)
            playable += PlaySource(holder) ? 1 : 0;
        EXPECT_EQ(playable, 256);
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, OutputSourcesThreaded,
                         ::testing::Values(StealCase{"AllPaused", true, true},
                                           StealCase{"AllPlaying", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutputSourcesThreaded, StoppingKeepsTheSlotUntilSuspendedOrDestroyed) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle first = PlayableStream();
    const Handle second = PlayableStream();
    ASSERT_TRUE(PlaySource(first));
    ASSERT_TRUE(PlaySource(second));
    EXPECT_EQ(FreeVoiceSlots(), 254u);
    EXPECT_TRUE(StopSource(first));
    EXPECT_TRUE(StopSource(second));
    EXPECT_EQ(QuerySnapshot(first).state, StreamState::Stopped);
    EXPECT_EQ(FreeVoiceSlots(), 254u);
    EXPECT_FALSE(PlaySource(first));
    // A stopped source cannot be paused, so it cannot be suspended either; destroying frees its slot.
    EXPECT_FALSE(SuspendSource(first));
    EXPECT_TRUE(DestroySource(first));
    EXPECT_EQ(FreeVoiceSlots(), 255u);
    EXPECT_FALSE(DestroySource(first));
    EXPECT_TRUE(DestroySource(second));
    EXPECT_EQ(FreeVoiceSlots(), 256u);
}

TEST(OutputSourcesThreaded, SuspendingGivesTheSlotBackOnceAndAcquiringTakesOne) {
    OutputLoopback output;
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = PlayableStream();
    EXPECT_TRUE(AcquireVoiceSlot(handle));
    EXPECT_TRUE(AcquireVoiceSlot(handle));
    EXPECT_EQ(FreeVoiceSlots(), 255u);
    ASSERT_TRUE(PlaySource(handle));
    EXPECT_EQ(FreeVoiceSlots(), 255u);
    EXPECT_TRUE(SuspendSource(handle));
    EXPECT_EQ(QuerySnapshot(handle).state, StreamState::Paused);
    EXPECT_EQ(FreeVoiceSlots(), 256u);
    // Paused without a slot: suspending again changes nothing.
    EXPECT_TRUE(SuspendSource(handle));
    EXPECT_EQ(FreeVoiceSlots(), 256u);
    EXPECT_FALSE(AcquireVoiceSlot(handle + 1000));
    EXPECT_FALSE(SuspendSource(handle + 1000));
}

TEST(OutputSourcesThreaded, APausedSourceResumesWhereItPaused) {
    OutputLoopback output(LoopbackSettings());
    ASSERT_TRUE(output.Started()) << output.Error();
    const Handle handle = PlayableStream();
    ASSERT_TRUE(PlaySource(handle));
    output.Render(1024);
    ASSERT_TRUE(PauseSource(handle));
    output.Render(2048);
    EXPECT_EQ(QuerySnapshot(handle).position, 1024u);
    ASSERT_TRUE(PlaySource(handle));
    output.Render(1024);
    EXPECT_EQ(QuerySnapshot(handle).position, 2048u);
}

} // namespace
