// The turn-taking between the main thread and the loader thread: the first turn runs no job, every later
// turn one run (or the rest of one), a loader error ends the loader for good and reaches the main thread,
// pump errors wait for the loader's turn to end, and two handoffs never overlap.

#include "world/streaming/Handoff.h"

#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

using Karnwick::Testing::ThrownMessage;

using namespace Engine::World::Streaming;

TEST(HandoffThreadedTest, FirstTurnRunsNoJobAndEveryLaterTurnRunsOne) {
    Handoff handoff;
    int runs = 0; // written by the loader only during its turns
    StartWorker(handoff, [&runs] { ++runs; });
    HandOff(handoff, nullptr);
    EXPECT_EQ(runs, 0);
    HandOff(handoff, nullptr);
    HandOff(handoff, nullptr);
    EXPECT_EQ(runs, 2);
    StopWorker(handoff, nullptr);
    EXPECT_FALSE(handoff.loader.joinable());
    EXPECT_EQ(handoff.state, LoaderDone);
    EXPECT_EQ(runs, 2);        // the stop turn runs no job
    HandOff(handoff, nullptr); // a finished loader: returns at once
    StopWorker(handoff, nullptr);
}

TEST(HandoffThreadedTest, AJobYieldsInTurnsWithTheMainThread) {
    Handoff handoff;
    std::vector<int> steps;
    StartWorker(handoff, [&] {
        for (int i = 0; i < 3; ++i) {
            steps.push_back(i);
            HandBack(handoff);
        }
    });
    HandOff(handoff, nullptr);
    for (std::size_t turn = 1; turn <= 3; ++turn) {
        HandOff(handoff, nullptr);
        EXPECT_EQ(steps.size(), turn);
    }
    StopWorker(handoff, nullptr);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
}

TEST(HandoffThreadedTest, ALoaderErrorEndsTheLoaderAndIsRethrownUntilJoined) {
    Handoff handoff;
    StartWorker(handoff, [] { throw std::runtime_error("pack broke"); });
    HandOff(handoff, nullptr);
    EXPECT_EQ(ThrownMessage([&] { HandOff(handoff, nullptr); }), "pack broke");
    EXPECT_EQ(handoff.state, LoaderDone);
    EXPECT_EQ(ThrownMessage([&] { CheckWorkerError(handoff); }), "pack broke");
    EXPECT_EQ(ThrownMessage([&] { HandOff(handoff, nullptr); }), "pack broke");
    StopWorker(handoff, nullptr);
    EXPECT_FALSE(handoff.loader.joinable());
    EXPECT_EQ(ThrownMessage([&] { CheckWorkerError(handoff); }), "pack broke");
}

TEST(HandoffThreadedTest, AHandoffDuringARunningTurnIsRefused) {
    Handoff handoff;
    StartWorker(handoff, [&handoff] { HandOff(handoff, nullptr); });
    HandOff(handoff, nullptr);
    EXPECT_EQ(ThrownMessage([&] { HandOff(handoff, nullptr); }), "Concurrent world loader handoff");
    StopWorker(handoff, nullptr);
}

// The loader waits for the main thread's pump, which only runs once the main thread has waited 16 ms; the
// pump's error reaches the caller after the loader handed back, and the later pump errors are dropped.
std::atomic<int> pumps{0};
std::atomic<bool> pumped{false};

void ThrowingPump() {
    const int n = ++pumps;
    pumped = true;
    pumped.notify_all();
    throw std::runtime_error(n == 1 ? "first pump" : "later pump");
}

TEST(HandoffThreadedTest, APumpErrorWaitsForTheLoaderToHandBack) {
    pumps = 0;
    pumped = false;
    Handoff handoff;
    std::atomic<bool> finished{false};
    StartWorker(handoff, [&finished] {
        pumped.wait(false);
        finished = true;
    });
    HandOff(handoff, nullptr);
    EXPECT_EQ(ThrownMessage([&] { HandOff(handoff, &ThrowingPump); }), "first pump");
    EXPECT_TRUE(finished.load());
    EXPECT_GE(pumps.load(), 1);
    StopWorker(handoff, nullptr);
}

} // namespace
