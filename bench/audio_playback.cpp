// The playback service's costs, on a loopback output with the program's start-up limits:
// - 64 independent mono 16-bit PCM instances at 48 kHz, created with PlayPart, decoded, submitted and
//   mixed while the output renders in real time (one 1024-frame period per 21.3 ms, the playback thread
//   passing every 2 ms as in the program): the process's CPU time (playback thread, device thread and
//   render together) per second of audio, against OpenAL mixing 64 static sources on its own loopback
//   device. The goal is under 5 % of one core.
// - one pass of the playback thread with 256 playing parts (Synchronize's round trip, the output rendering
//   between passes), as a share of the 2 ms between passes.
#include "OpenAlStaticMix.h"
#include "TimeRatio.h"
#include "audio/playback/Playback.h"
#include "support/OpenAlEnvironment.h"
#include "support/PlaybackKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using namespace Engine::Audio;
using namespace Karnwick::Testing;

constexpr int Instances = 64;
constexpr int Rate = 48000;
constexpr std::size_t Period = 1024;

// Looping one-second tones, each of its own frequency, asked to play.
std::vector<std::uint64_t> StartTones(int count) {
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < count; ++i) {
        Playback::PartSpec spec = PartOf({ToneSource(200.0 + 10.0 * i, Rate, Rate, 1, 0.01)});
        spec.looping = true;
        keys.push_back(Playback::PlayPart(std::move(spec), {}, {}));
        Playback::ResumeInstance(keys.back());
    }
    Playback::Synchronize();
    return keys;
}

void PlaybackInstances(benchmark::State& state) {
    PlaybackKit kit;
    if (!kit.Started()) {
        state.SkipWithError(kit.Error().c_str());
        return;
    }
    const std::vector<std::uint64_t> keys = StartTones(Instances);
    const auto periodTime = std::chrono::nanoseconds(1'000'000'000LL * Period / Rate);
    for (auto _ : state) {
        const double start = Karnwick::Bench::ProcessCpuSeconds();
        auto deadline = std::chrono::steady_clock::now();
        for (std::size_t done = 0; done < static_cast<std::size_t>(Rate); done += Period) {
            benchmark::DoNotOptimize(kit.Output().Render(Period));
            deadline += periodTime;
            std::this_thread::sleep_until(deadline);
        }
        state.SetIterationTime(Karnwick::Bench::ProcessCpuSeconds() - start);
    }
    std::uint64_t playing = 0;
    for (const std::uint64_t key : keys)
        playing += Playback::QueryInstanceStatus(key).state == Playback::State::Playing ? 1 : 0;
    state.counters["playing"] = static_cast<double>(playing);
}
BENCHMARK(PlaybackInstances)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void OpenAlStaticSources(benchmark::State& state) {
    Karnwick::Bench::MixStaticSources(state, Instances, Rate, Period);
}
BENCHMARK(OpenAlStaticSources)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void PassWith256Parts(benchmark::State& state) {
    PlaybackKit kit;
    if (!kit.Started()) {
        state.SkipWithError(kit.Error().c_str());
        return;
    }
    const std::vector<std::uint64_t> keys = StartTones(256);
    for (auto _ : state) {
        state.PauseTiming();
        benchmark::DoNotOptimize(kit.Output().Render(Period / 4));
        state.ResumeTiming();
        Playback::Synchronize();
    }
}
BENCHMARK(PassWith256Parts)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

} // namespace

int main(int argc, char** argv) {
    const Karnwick::Testing::OpenAlEnvironment openAl;
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double instances = reporter.Seconds("PlaybackInstances/iterations:3/manual_time");
    const double staticSources = reporter.Seconds("OpenAlStaticSources/iterations:3/manual_time");
    const double pass = reporter.Seconds("PassWith256Parts/iterations:2000/real_time");
    if (instances > 0.0)
        std::printf("64 playback instances: %.2f %% of one core per second of audio (goal under 5 %%)\n",
                    instances * 100.0);
    if (instances > 0.0 && staticSources > 0.0)
        std::printf(
            "OpenAL's own mixing of 64 static sources: %.2f %% of one core; instances/static ratio %.2f\n",
            staticSources * 100.0, instances / staticSources);
    if (pass > 0.0)
        std::printf("Pass with 256 parts: %.1f us, %.1f %% of the 2 ms between passes\n", pass * 1e6,
                    pass / 0.002 * 100.0);
    return 0;
}
