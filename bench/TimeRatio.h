// A console reporter that, after the usual table, prints one line per pair of benchmarks: both times and
// the first's time over the second's, and its inverse, the first's speed relative to the second's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Bench {

class TimeRatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string label;
        std::string engine;
        std::string reference;
    };
    explicit TimeRatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    // Seconds per iteration of the named benchmark; 0 when it did not run.
    double Seconds(const std::string& name) const {
        const auto found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }
    // Items per millisecond of the named benchmark when one iteration handles `items`; 0 when it did not run.
    double PerMillisecond(const std::string& name, double items) const {
        const double seconds = Seconds(name);
        return seconds > 0 ? items / (seconds * 1e3) : 0.0;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Pair& pair : pairs_) {
            const auto engine = times_.find(pair.engine);
            const auto reference = times_.find(pair.reference);
            if (engine == times_.end() || reference == times_.end() || reference->second <= 0)
                continue;
            std::printf("%s: engine %.3f us, reference %.3f us, engine/reference time ratio %.3f "
                        "(engine speed %.2f x the reference's)\n",
                        pair.label.c_str(), engine->second * 1e6, reference->second * 1e6,
                        engine->second / reference->second, reference->second / engine->second);
        }
    }

private:
    std::vector<Pair> pairs_;
    std::map<std::string, double> times_; // seconds per iteration, whatever unit the benchmark reports in
};

// A console reporter that keeps the median throughput (bytes per second) of each repeated benchmark, by
// function name, for a closing ratio the program prints itself.
class MedianThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.counters.at("bytes_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

// A console reporter that keeps the seconds per iteration of each benchmark, by name, for the closing
// lines (share of the step, time per object) the program prints itself.
class SecondsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                seconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    // Seconds per iteration of the named benchmark; 0 when it did not run.
    double Seconds(const std::string& name) const {
        const auto found = seconds.find(name);
        return found == seconds.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> seconds;
};

// Reads the benchmark options from the command line and runs the registered benchmarks with the
// reporter; false, with nothing run, for an option it does not know.
inline bool RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

// Runs the registered benchmarks with the reporter; the program's exit code.
inline int RunWithRatios(int argc, char** argv, std::vector<TimeRatioReporter::Pair> pairs) {
    TimeRatioReporter reporter(std::move(pairs));
    return RunBenchmarks(argc, argv, reporter) ? 0 : 1;
}

} // namespace Karnwick::Bench
