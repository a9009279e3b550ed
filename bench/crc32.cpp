// The engine's CRC-32 against zlib's crc32 on the same buffers in the same run, over 1 MiB and over
// 4 KiB (a save-sized block), with the table method alone (what runs on processors without carry-less
// multiply) beside it; closes with one line per size giving the engine's speed over zlib's.
#include "profiles/Crc32.h"
#include "profiles/Crc32Methods.h"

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
    const auto length = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Saves::Crc32(buffer.data(), length));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(EngineCrc32)->Arg(BufferSize)->Arg(4096);

void EngineCrc32Tables(benchmark::State& state) {
    const auto& buffer = Buffer();
    const auto length = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Saves::Crc32Methods::Tables(0xFFFFFFFFu, buffer.data(), length));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(EngineCrc32Tables)->Arg(BufferSize)->Arg(4096);

void ZlibCrc32(benchmark::State& state) {
    const auto& buffer = Buffer();
    const auto length = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, buffer.data(), static_cast<uInt>(length)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
BENCHMARK(ZlibCrc32)->Arg(BufferSize)->Arg(4096);

// The console output plus, per buffer size, the engine's speed over zlib's (zlib's time over the
// engine's; 1.0 or more means the engine is at least as fast).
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
        for (const char* method : {"EngineCrc32", "EngineCrc32Tables"})
            for (const char* size : {"1048576", "4096"}) {
                const auto engine = times_.find(std::string(method) + "/" + size);
                const auto zlib = times_.find(std::string("ZlibCrc32/") + size);
                if (engine != times_.end() && zlib != times_.end() && engine->second > 0)
                    std::printf(
                        "%s over %s bytes: engine %.2f us, zlib %.2f us, engine/zlib speed ratio %.2f\n",
                        method, size, engine->second / 1000.0, zlib->second / 1000.0,
                        zlib->second / engine->second);
            }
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
