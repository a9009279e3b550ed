// The engine's CRC-32 against zlib's crc32 on the same buffers in the same run, over 1 MiB and over
// 4 KiB (a save-sized block), with the table method alone (what runs on processors without carry-less
// multiply) beside it; closes with one line per method and size giving the engine's time over zlib's
// (1.0 or less means the engine is at least as fast).
#include "profiles/Crc32.h"
#include "TimeRatio.h"
#include "profiles/Crc32Methods.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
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

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"EngineCrc32 over 1048576 bytes", "EngineCrc32/1048576", "ZlibCrc32/1048576"},
         {"EngineCrc32 over 4096 bytes", "EngineCrc32/4096", "ZlibCrc32/4096"},
         {"EngineCrc32Tables over 1048576 bytes", "EngineCrc32Tables/1048576", "ZlibCrc32/1048576"},
         {"EngineCrc32Tables over 4096 bytes", "EngineCrc32Tables/4096", "ZlibCrc32/4096"}});
}
