// The engine's CRC-32 (slice-by-8) against zlib's crc32 over 1 MiB; prints the time ratio at the end.
#include "profiles/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t BufferSize = 1 << 20;

const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(BufferSize);
        std::mt19937 random(7);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        return bytes;
    }();
    return buffer;
}

void EngineCrc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Saves::Crc32(buffer.data(), buffer.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(EngineCrc32);

void ZlibCrc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, buffer.data(), static_cast<uInt>(buffer.size())));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}
BENCHMARK(ZlibCrc32);

// The console output plus one closing line with the engine's time over zlib's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto engine = times_.find("EngineCrc32");
        const auto zlib = times_.find("ZlibCrc32");
        if (engine != times_.end() && zlib != times_.end() && zlib->second > 0)
            std::printf("CRC-32 over 1 MiB: engine %.1f us, zlib %.1f us, engine/zlib time ratio %.2f\n",
                        engine->second / 1000.0, zlib->second / 1000.0, engine->second / zlib->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
