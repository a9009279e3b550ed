// Reading a 64 MiB archive front to back: through the read-ahead block cache (reader thread, 256 KiB
// blocks) against a plain sequential read of the same file, both in 128 KiB pieces as the pack stream
// takes them. The file is in the page cache after the first pass, so this measures the cache's own cost.
#include "archive/ReadAhead.h"

#include "AlternatingTimes.h"
#include "BenchData.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 64u << 20 is 67,108,864 bytes, and Piece is 131,072, so the file divides into exactly 512
// pieces. ReadAhead depends on that even division: it treats a read shorter than Piece as a
// failure, the last one included.
constexpr std::uint32_t FileSize = 64u << 20;
constexpr std::uint32_t Piece = 0x20000;

// The first call writes the file and later calls return the same path. The process id in the name
// keeps two runs at once from overwriting each other's archive.
const std::filesystem::path& ArchivePath() {
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() /
                       ("karnwick-bench-read-ahead-" + std::to_string(::getpid()) + ".bf");
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        // Sixty-four chunks of 1 MiB with seeds 1 to 64, so only one chunk is held in memory at a
        // time.
        for (std::uint32_t done = 0, seed = 1; done < FileSize; done += 1u << 20, ++seed) {
            const auto chunk = Karnwick::Bench::RandomBytes(1u << 20, seed);
            out.write(reinterpret_cast<const char*>(chunk.data()),
                      static_cast<std::streamsize>(chunk.size()));
        }
        // Leaving the lambda destroys the stream, which flushes and closes the file before a
        // reader can open it.
        return p;
    }();
    return path;
}

void PlainSequential(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(Piece);
    for (auto _ : state) {
        // The open is inside the timed loop, so each plain pass pays for it, while ReadAhead calls
        // Start once before timing.
        Engine::Files::InputFile file;
        if (!file.Open(ArchivePath()))
            state.SkipWithError("cannot open");
        std::uint64_t total = 0;
        while (const std::size_t n = file.Read(buffer.data(), Piece))
            total += n;
        if (total != FileSize)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileSize);
}

void ReadAhead(benchmark::State& state) {
    vur::Archive::BigFile::StreamingState streaming;
    streaming.Start(ArchivePath());
    std::vector<std::uint8_t> buffer(Piece);
    for (auto _ : state) {
        // Each pass goes back to offset 0 on the same started state.
        streaming.Position(0, FileSize);
        std::uint64_t total = 0;
        while (total < FileSize) {
            const std::uint32_t n = streaming.Read(Piece, buffer.data(), Piece);
            // Without this exit a read of 0 bytes would leave total unchanged and the loop would
            // not end.
            if (n < Piece) {
                state.SkipWithError("short read");
                break;
            }
            total += n;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    streaming.Destroy();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileSize);
}

BENCHMARK(PlainSequential)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(ReadAhead)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Called for its side effect: the archive is written before timing starts.
    ArchivePath();
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double plain = reporter.Seconds("PlainSequential");
    const double ahead = reporter.Seconds("ReadAhead");
    if (plain > 0 && ahead > 0)
        std::printf("64 MiB read: plain %.0f MB/s, read-ahead %.0f MB/s, read-ahead time / plain time %.3f\n",
                    FileSize / plain / 1e6, FileSize / ahead / 1e6, ahead / plain);
    // The error code overload keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove(ArchivePath(), ignored);
    return 0;
}
