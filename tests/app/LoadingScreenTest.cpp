/*
 * Checks the loading screen's rules on a hand-moved clock, so each threshold is tested to the
 * microsecond without waiting. A LoadingScreen::Scope opens a load, reports raise the shared
 * progress value, and DrawFrame turns that value into vertices which the tests inspect. Depth,
 * progress, thread hooks and application flags outlive a single Scope, so the fixture resets the
 * shell first and several tests check what the end of a Scope puts back.
 */
#include "app/LoadingScreen.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "app/SpineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using namespace Engine::Core;
using Engine::Render::UIFrame;
using Karnwick::Testing::ManualTicks;
using Karnwick::Testing::TraceRecorder;

void OutsidePump() {}

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Karnwick::Testing::ResetShell();
        frame.width = 1280;
        frame.height = 960;
    }

    // The right edge of the filled part of the bar; 0 when there is none.
    float FilledBarRight() const {
        // The bar's left edge lies at x = 0.05, so the first fill-coloured vertex beyond it is on
        // the right edge. A fill of no width would also give 0.
        for (const auto& batch : frame.batches)
            for (std::uint32_t i = batch.firstVertex; i < batch.firstVertex + batch.vertexCount; ++i)
                if (frame.vertices[i].colour == 0xFFD21C1Cu && frame.vertices[i].x > 0.05f)
                    return frame.vertices[i].x;
        return 0.0f;
    }

    Karnwick::Testing::ShellState shell;
    ManualTicks ticks;
    UIFrame frame;
};

TEST_F(LoadingScreenTest, AShortLoadShowsNothing) {
    LoadingScreen::Scope load;
    // 3,000,000 and then 2,000,000 microseconds make exactly five seconds, which still counts as
    // short; one microsecond more crosses the limit.
    ticks.AdvanceMicros(3'000'000);
    EXPECT_FALSE(LoadingScreen::ShowsLoadingFrame(Clock::NowMicros()));
    ticks.AdvanceMicros(2'000'000);
    EXPECT_FALSE(LoadingScreen::ShowsLoadingFrame(Clock::NowMicros())) << "exactly five seconds";
    ticks.AdvanceMicros(1);
    EXPECT_TRUE(LoadingScreen::ShowsLoadingFrame(Clock::NowMicros()));

    LoadingScreen::ReportProgress(0.5f);
    // Progress has been reported, so the empty frame is due to the false argument alone.
    LoadingScreen::DrawFrame(frame, false);
    EXPECT_TRUE(frame.vertices.empty());
}

TEST_F(LoadingScreenTest, TheBarShowsTrackAndProgressThatOnlyRises) {
    LoadingScreen::Scope load;
    LoadingScreen::ReportProgress(0.7f);
    LoadingScreen::ReportProgress(0.4f);
    LoadingScreen::DrawFrame(frame, true);
    ASSERT_EQ(frame.vertices.size(), 12u) << "track and fill";
    EXPECT_EQ(frame.vertices[0].colour, 0xA0370808u);
    EXPECT_FLOAT_EQ(frame.vertices[1].x, 0.95f) << "the track spans the full width";
    // The bar is 0.95 - 0.94375 = 0.00625 of the height, which is 6 pixels of the fixture's 960.
    EXPECT_FLOAT_EQ(frame.vertices[0].y, 0.94375f);
    EXPECT_FLOAT_EQ(frame.vertices[2].y, 0.95f);
    EXPECT_FLOAT_EQ(FilledBarRight(), 0.05f + 0.7f * 0.9f);
}

TEST_F(LoadingScreenTest, ProgressIsClampedAndNonFiniteValuesAreIgnored) {
    LoadingScreen::Scope load;
    // Infinity must be dropped before the clamp, which would otherwise turn it into a full bar;
    // the finite 7.0 below is clamped to 1.
    LoadingScreen::ReportProgress(std::numeric_limits<float>::quiet_NaN());
    LoadingScreen::ReportProgress(std::numeric_limits<float>::infinity());
    EXPECT_EQ(LoadingScreen::Data().progress.load(), 0.0f);
    LoadingScreen::ReportProgress(7.0f);
    EXPECT_EQ(LoadingScreen::Data().progress.load(), 1.0f);
}

TEST_F(LoadingScreenTest, NoBarFillBeforeAnyProgress) {
    LoadingScreen::Scope load;
    LoadingScreen::DrawFrame(frame, true);
    EXPECT_EQ(frame.vertices.size(), 6u);
    UIFrame empty;
    LoadingScreen::DrawFrame(empty, true);
    EXPECT_TRUE(empty.vertices.empty()) << "a frame without a size draws nothing";
}

TEST_F(LoadingScreenTest, ProgressOutsideALoadChangesNothing) {
    LoadingScreen::ReportProgress(0.9f);
    EXPECT_EQ(LoadingScreen::Data().progress.load(), 0.0f);
}

TEST_F(LoadingScreenTest, ASubLoadReportsWithinItsRange) {
    LoadingScreen::Scope load;
    LoadingScreen::ThreadHooks().rangeStart = 0.2f;
    LoadingScreen::ThreadHooks().rangeEnd = 0.6f;
    // Half of the range from 0.2 to 0.6 is 0.2 + 5/10 * 0.4 = 0.4. A total of zero, tried next,
    // has no fraction and leaves the progress alone.
    LoadingScreen::ThreadHooks().rangedProgress(5, 10);
    EXPECT_FLOAT_EQ(LoadingScreen::Data().progress.load(), 0.4f);
    LoadingScreen::ThreadHooks().rangedProgress(5, 0);
    EXPECT_FLOAT_EQ(LoadingScreen::Data().progress.load(), 0.4f);
}

TEST_F(LoadingScreenTest, OnlyTheOutermostEndFinishesTheLoad) {
    Clock::BeginFrame(0, 1.0f);
    const std::uint64_t generation = Clock::Data().generation;
    {
        LoadingScreen::Scope outer;
        EXPECT_EQ(LoadingScreen::ThreadHooks().pump, &LoadingScreen::Pump);
        {
            LoadingScreen::Scope inner;
            // Changed inside the inner load only, so that a missing restore would show as 0.5 once
            // that scope closes.
            LoadingScreen::ThreadHooks().rangeStart = 0.5f;
            ticks.AdvanceMicros(2'000'000);
        }
        EXPECT_TRUE(App().loadingActive);
        EXPECT_FALSE(App().clockResync);
        EXPECT_EQ(Clock::Data().extraStepMicros, 0);
        EXPECT_EQ(LoadingScreen::ThreadHooks().rangeStart, 0.0f) << "the inner end puts the outer range back";
    }
    EXPECT_FALSE(App().loadingActive);
    EXPECT_TRUE(App().clockResync);
    EXPECT_GT(Clock::Data().generation, generation);
    // The 2,000,000 microseconds spent in the inner load are cut to 66,000, and only when the
    // outer scope ends.
    EXPECT_EQ(Clock::Data().extraStepMicros, 66'000) << "a two-second load adds at most 66 ms";
    EXPECT_EQ(LoadingScreen::ThreadHooks().pump, nullptr);
    EXPECT_EQ(LoadingScreen::Data().depth, 0);
}

TEST_F(LoadingScreenTest, HooksAndDepthComeBackWhenALoadThrows) {
    const LoadingScreen::Hooks outside{&OutsidePump, nullptr};
    // The empty function serves as a recognisable address: finding it again shows that unwinding
    // restored the caller's hook rather than clearing it.
    LoadingScreen::ThreadHooks().pump = outside.pump;
    EXPECT_THROW(
        {
            LoadingScreen::Scope load;
            throw std::runtime_error("truncated world pack");
        },
        std::runtime_error);
    EXPECT_EQ(LoadingScreen::ThreadHooks().pump, outside.pump);
    EXPECT_EQ(LoadingScreen::ThreadHooks().rangedProgress, nullptr);
    EXPECT_EQ(LoadingScreen::Data().depth, 0);
    EXPECT_FALSE(App().loadingActive);
}

TEST_F(LoadingScreenTest, ThePumpServicesEventsEvery16Milliseconds) {
    // Must exist before the Scope, whose constructor already makes the first recorded call.
    TraceRecorder trace;
    LoadingScreen::Scope load; // the first pump happens at once
    EXPECT_EQ(trace.calls.size(), 1u);
    ticks.AdvanceMicros(10'000);
    LoadingScreen::Pump();
    EXPECT_EQ(trace.calls.size(), 1u);
    // 10 ms is too early for another service, while 10 + 6 = 16 ms is just enough, so the
    // interval's end is included.
    ticks.AdvanceMicros(6'000);
    LoadingScreen::Pump();
    EXPECT_EQ(trace.calls.size(), 2u);
    for (const auto& call : trace.calls)
        EXPECT_EQ(call, "loading pump events");
}

} // namespace
