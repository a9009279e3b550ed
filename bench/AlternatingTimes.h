// Times the engine's work and a reference doing the same job in turn, within every iteration of one
// benchmark loop, so that both meet the same machine: the same caches, the same neighbours on a shared
// core, the same clock. The benchmark reports the engine's time (manual time); the counters carry the
// reference's time and the engine/reference ratio of the repetition, whose median the program prints.
//
//   BENCHMARK(Step)->UseManualTime()->Repetitions(5);
//   void Step(benchmark::State& state) {
//       Karnwick::Bench::TimeAlternately(state, [&] { scene.Step(); }, [&] { reference.Step(); });
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Karnwick::Bench {

struct AlternatingTimes {
    double engineSeconds = 0.0;    // per iteration
    double referenceSeconds = 0.0; // per iteration
};

template <class Engine, class Reference>
AlternatingTimes TimeAlternately(benchmark::State& state, Engine&& engine, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    double engineTotal = 0.0;
    double referenceTotal = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        engine();
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        reference();
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        const double engineSeconds = std::chrono::duration<double>(middle - start).count();
        engineTotal += engineSeconds;
        referenceTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(engineSeconds);
    }
    AlternatingTimes times;
    const auto n = static_cast<double>(state.iterations());
    if (n > 0) {
        times.engineSeconds = engineTotal / n;
        times.referenceSeconds = referenceTotal / n;
    }
    state.counters["reference_us"] = times.referenceSeconds * 1e6;
    state.counters["engine_per_reference"] =
        times.referenceSeconds > 0 ? times.engineSeconds / times.referenceSeconds : 0.0;
    return times;
}

// A console reporter that keeps, per benchmark function, the counters and the seconds per iteration of
// the median aggregate when the benchmark repeats, else of its single run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double seconds = 0.0;
        double cpuSeconds = 0.0;
        std::map<std::string, double> counters;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single)
                continue;
            Figures& figures = figures_[run.run_name.function_name];
            figures.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            figures.cpuSeconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto& [name, counter] : run.counters)
                figures.counters[name] = counter.value;
        }
    }
    // Seconds per iteration of the function's median (or only) run; 0 when it did not run.
    double Seconds(const std::string& function) const {
        const auto found = figures_.find(function);
        return found == figures_.end() ? 0.0 : found->second.seconds;
    }
    // Processor seconds per iteration of the same run: what the work costs when the core is shared, where
    // the wall-clock figure also counts the time other programs held the core.
    double CpuSeconds(const std::string& function) const {
        const auto found = figures_.find(function);
        return found == figures_.end() ? 0.0 : found->second.cpuSeconds;
    }
    // A counter of the function's median (or only) run; 0 when absent.
    double Counter(const std::string& function, const std::string& name) const {
        const auto found = figures_.find(function);
        if (found == figures_.end())
            return 0.0;
        const auto counter = found->second.counters.find(name);
        return counter == found->second.counters.end() ? 0.0 : counter->second;
    }

private:
    std::map<std::string, Figures> figures_;
};

} // namespace Karnwick::Bench
