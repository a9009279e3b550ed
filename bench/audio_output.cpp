// The audio output service's costs, each against a reference measured in the same run:
// - a facade's round trip to the device thread (FreeVoiceSlots) against a bare condition-variable
//   ping-pong between two threads, and the heap allocations per facade call (a mix of facades the
//   playback thread calls every pass; the goal is none);
// - 64 mono 48 kHz callback streams fed through SubmitStreamFrames (4096 frames whenever a stream has
//   room for them) and rendered on a loopback device, one mixing period at a time: the process's CPU time
//   per second of audio, against OpenAL mixing the same 64 sources from static buffers on a loopback
//   device of its own. The goal for the streams is under 5 % of one core.
// Closes with the ratios and the streams' share of one core.
#include "HeapCount.h"
#include "OpenAlStaticMix.h"
#include "TimeRatio.h"
#include "audio/output/AlCompat.h"
#include "audio/output/Output.h"
#include "support/OpenAlEnvironment.h"
#include "support/OutputLoopback.h"
#include "support/ToneAnalysis.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Engine::Audio::Output;

constexpr int Streams = 64;
constexpr int Rate = 48000;
constexpr std::size_t Period = 1024;
constexpr std::uint32_t Chunk = 4096;

void FacadeRoundTrip(benchmark::State& state) {
    Karnwick::Testing::OutputLoopback output;
    if (!output.Started()) {
        state.SkipWithError(output.Error().c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FreeVoiceSlots());
}
BENCHMARK(FacadeRoundTrip)->UseRealTime();

// Heap allocations per facade call, the device thread's own included; -1 until measured.
double allocationsPerCall = -1.0;

void FacadeAllocations(benchmark::State& state) {
    Karnwick::Testing::OutputLoopback output;
    if (!output.Started()) {
        state.SkipWithError(output.Error().c_str());
        return;
    }
    const Handle handle = CreateStream(1, Rate, SampleInt16, CallbackMode);
    const std::vector<std::int16_t> frames(256, 0);
    const SourceParameters parameters;
    const Handle handles[1] = {handle};
    Snapshot snapshots[1];
    constexpr int CallsPerIteration = 5;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FreeVoiceSlots());
        benchmark::DoNotOptimize(QuerySnapshot(handle));
        benchmark::DoNotOptimize(QuerySnapshots(handles, snapshots));
        benchmark::DoNotOptimize(SetSourceParameters(handle, parameters));
        benchmark::DoNotOptimize(SubmitStreamFrames(handle, frames.data(), 256));
    }
    const std::uint64_t allocations = Karnwick::Bench::HeapAllocations() - before;
    DestroySource(handle);
    allocationsPerCall =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * CallsPerIteration);
    state.counters["allocations_per_call"] = allocationsPerCall;
}
BENCHMARK(FacadeAllocations)->UseRealTime()->Iterations(2000);

void ConditionVariablePingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable asked;
    std::condition_variable answered;
    int turn = 0; // 1: asked, 2: answered
    bool stop = false;
    std::thread worker([&] {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                asked.wait(lock, [&] { return turn == 1 || stop; });
                if (stop)
                    return;
                turn = 2;
            }
            answered.notify_one();
        }
    });
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            turn = 1;
        }
        asked.notify_one();
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return turn == 2; });
        turn = 0;
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    asked.notify_one();
    worker.join();
}
BENCHMARK(ConditionVariablePingPong)->UseRealTime();

// One second of audio per iteration; the iteration's time is the process's CPU time.
void CallbackStreams(benchmark::State& state) {
    Karnwick::Testing::OutputLoopback output;
    if (!output.Started()) {
        state.SkipWithError(output.Error().c_str());
        return;
    }
    const std::vector<std::int16_t> frames =
        Karnwick::Testing::ToInt16(Karnwick::Testing::Sine(Chunk, Rate, 440.0, 0.01));
    std::vector<Handle> handles;
    for (int i = 0; i < Streams; ++i) {
        handles.push_back(CreateStream(1, Rate, SampleInt16, CallbackMode));
        SubmitStreamFrames(handles.back(), frames.data(), Chunk);
        PlaySource(handles.back());
    }
    for (auto _ : state) {
        const double start = Karnwick::Bench::ProcessCpuSeconds();
        for (std::size_t done = 0; done < static_cast<std::size_t>(Rate); done += Period) {
            // Each stream takes a chunk whenever the mixer has consumed one.
            if (done % Chunk == 0)
                for (const Handle handle : handles)
                    SubmitStreamFrames(handle, frames.data(), Chunk);
            benchmark::DoNotOptimize(output.Render(Period));
        }
        state.SetIterationTime(Karnwick::Bench::ProcessCpuSeconds() - start);
    }
    std::uint64_t restarts = 0;
    for (const Handle handle : handles)
        restarts += QuerySnapshot(handle).restarts;
    state.counters["restarts"] = static_cast<double>(restarts);
}
BENCHMARK(CallbackStreams)->UseManualTime()->Unit(benchmark::kMillisecond);

void OpenAlStaticSources(benchmark::State& state) {
    Karnwick::Bench::MixStaticSources(state, Streams, Rate, Period);
}
BENCHMARK(OpenAlStaticSources)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const Karnwick::Testing::OpenAlEnvironment openAl;
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double roundTrip = reporter.Seconds("FacadeRoundTrip/real_time");
    const double pingPong = reporter.Seconds("ConditionVariablePingPong/real_time");
    if (roundTrip > 0.0 && pingPong > 0.0)
        std::printf("Facade round trip: %.2f us, condition-variable ping-pong %.2f us, ratio %.2f\n",
                    roundTrip * 1e6, pingPong * 1e6, roundTrip / pingPong);
    if (allocationsPerCall >= 0.0)
        std::printf("Heap allocations per facade call: %.3f (goal 0)\n", allocationsPerCall);
    const double streams = reporter.Seconds("CallbackStreams/manual_time");
    const double staticSources = reporter.Seconds("OpenAlStaticSources/manual_time");
    if (streams > 0.0)
        std::printf("64 callback streams: %.2f %% of one core per second of audio (goal under 5 %%)\n",
                    streams * 100.0);
    if (streams > 0.0 && staticSources > 0.0)
        std::printf(
            "OpenAL's own mixing of 64 static sources: %.2f %% of one core; streams/static ratio %.2f\n",
            staticSources * 100.0, streams / staticSources);
    return 0;
}
