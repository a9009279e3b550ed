// The world loader handoff: one round trip to the loader thread and back with an empty job, against a
// bare condition-variable ping-pong between two threads (the least any strict turn-taking can cost); and
// what a fixed step costs the main thread while a pack streams: one 2 ms slice of loader work (units of
// about 20 us with a budget check after each) handed off and waited for.
#include "TimeRatio.h"

#include "world/containers/Containers.h"
#include "world/streaming/Handoff.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/WorldStreamer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

namespace Streaming = Engine::World::Streaming;

void HandoffRoundTrip(benchmark::State& state) {
    Streaming::Handoff handoff;
    Streaming::StartWorker(handoff, [] {});
    Streaming::HandOff(handoff, nullptr); // the first turn
    for (auto _ : state)
        Streaming::HandOff(handoff, nullptr);
    Streaming::StopWorker(handoff, nullptr);
}
BENCHMARK(HandoffRoundTrip)->UseRealTime();

void ConditionVariablePingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    int turn = 0; // 0 main, 1 partner, 2 stop
    std::thread partner([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return turn != 0; });
            if (turn == 2)
                return;
            turn = 0;
            changed.notify_all();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        turn = 1;
        changed.notify_all();
        changed.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard lock(mutex);
        turn = 2;
    }
    changed.notify_all();
    partner.join();
}
BENCHMARK(ConditionVariablePingPong)->UseRealTime();

// A pack load that never ends by itself: units of work with a budget check after each.
std::atomic<bool> packEnds{false};
vur::ziz::WorldContainer* EndlessPack(std::uint32_t, bool) {
    volatile double sink = 0;
    while (!packEnds.load(std::memory_order_relaxed)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until)
            sink = sink + 1.0;
        Streaming::YieldIfOverBudget();
    }
    return nullptr;
}

void MainThreadStallPerStep(benchmark::State& state) {
    Engine::World::Containers::ReserveRegistry();
    vur::ziz::WorldContainer* world = Engine::World::Containers::Allocate();
    Streaming::SetPackLoaderForTesting(&EndlessPack);
    packEnds = false;
    Streaming::Start(world);
    Streaming::RequestNearbyPack(0x47000001, true); // the first turn; the next one starts the load
    Streaming::Continue();
    for (auto _ : state)
        Streaming::Continue();
    packEnds = true;
    Streaming::Stop();
    Streaming::SetPackLoaderForTesting(nullptr);
    Engine::World::Containers::Unregister(world);
}
BENCHMARK(MainThreadStallPerStep)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"handoff round trip against a bare condition-variable ping-pong", "HandoffRoundTrip/real_time",
          "ConditionVariablePingPong/real_time"}});
}
