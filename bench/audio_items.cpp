// One frame of the item player over 1024 requests with the playback service running on a loopback output:
// voice arbitration, then advancing and refreshing every request's tree (looping samples, looping
// multichannel items, layered items of two looping samples, two endless themes; 256 positional
// multichannel requests at distances that make most of them lose their voices and run on silently).
// Prints the frame's time as a share of the 16.67 ms fixed step (goal: under 5 %), the same for the main
// thread's CPU time alone (the playback thread runs beside it), and the heap allocations per frame.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "audio/playback/Playback.h"
#include "audio/requests/Scheduler.h"
#include "support/PlaybackKit.h"
#include "support/RequestKit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace Engine::Audio;
using namespace Karnwick::Testing;

constexpr int RequestCount = 1024;
constexpr int Positional = 256;
constexpr double StepMicros = 1e6 / 60.0;

struct Scene {
    PlaybackKit playback{Playback::ServiceLimits{8192, 4096, 256, 0x10000000}};
    std::unique_ptr<RequestKit> kit;
    double allocationsPerFrame = 0.0;
    double cpuMicrosPerFrame = 0.0; // the main thread's own time, whatever else the machine runs
    int started = 0;

    Scene() {
        RequestBankBuilder bank(2);
        const auto tone = bank.ToneSample(440.0, 1, 48000, 4800, true);
        const auto other = bank.ToneSample(660.0, 1, 48000, 4800, true);
        const auto layers = bank.ToneMultichannel({500.0, 700.0}, 0.2, 3, true);
        const auto placed = bank.ToneMultichannel({550.0, 750.0}, 0.2, 4, true, true);
        const auto layered = bank.Layered({tone, other});
        const auto first = bank.Theme({{tone, 0, 0, 0}, {layers, 0, 0, 0}}, {.loopIndex = 0, .loopCount = 0});
        const auto second = bank.Theme({{other, 0, 0, 0}}, {.loopIndex = 0, .loopCount = 0});
        kit = std::make_unique<RequestKit>(bank.Build());
        kit->Scheduler().voiceBudget = 256;
        for (int i = 0; i < RequestCount; ++i) {
            Requests::Request& request = kit->Add(static_cast<std::uint64_t>(i + 1));
            std::uint64_t item = tone;
            if (i < Positional) {
                PlaceAt(request, 1.0 + i * 0.5);
                item = placed;
            } else if (i == Positional) {
                item = first;
            } else if (i == Positional + 1) {
                item = second;
            } else if (i % 4 == 0) {
                item = layers;
            } else if (i % 4 == 1) {
                item = layered;
            }
            if (kit->Start(request, item) == 0)
                ++started;
            if (i % 64 == 63)
                Playback::Synchronize();
        }
        kit->Scheduler().ArbitrateVoices();
        for (int i = 0; i < 3; ++i) {
            Frame();
            Playback::Synchronize();
        }
    }

    void Frame() { kit->Frame(); }

    int Alive() const {
        int alive = 0;
        for (const auto& [handle, request] : kit->Scheduler().requests)
            alive += request.root ? 1 : 0;
        return alive;
    }
};

double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void ItemFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.playback.Started()) {
        state.SkipWithError("the playback service did not start");
        return;
    }
    std::uint64_t frames = 0;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    const double cpuBefore = ThreadCpuMicros();
    for (auto _ : state) {
        scene.Frame();
        ++frames;
    }
    scene.cpuMicrosPerFrame = frames ? (ThreadCpuMicros() - cpuBefore) / static_cast<double>(frames) : 0.0;
    scene.allocationsPerFrame =
        frames ? static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(frames) : 0.0;
    state.counters["alive"] = scene.Alive();
}
BENCHMARK(ItemFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    Scene& scene = TheScene();
    const double frameMicros = reporter.Seconds("ItemFrame") * 1e6;
    std::printf("Item player frame, %d requests (%d started, %d alive, %d positional): %.1f us, %.4f of the "
                "16.67 ms step (goal under 0.05)\n",
                RequestCount, scene.started, scene.Alive(), Positional, frameMicros, frameMicros / StepMicros);
    std::printf("Item player frame, main thread's CPU time: %.1f us, %.4f of the 16.67 ms step\n",
                scene.cpuMicrosPerFrame, scene.cpuMicrosPerFrame / StepMicros);
    std::printf("Item player frame: %.3f heap allocations per frame\n", scene.allocationsPerFrame);
    return 0;
}
