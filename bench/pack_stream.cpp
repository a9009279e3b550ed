// Streaming a world pack through the read-ahead reader: record by record, the way a world load reads
// it, against reading the whole entry at once and decompressing it.
#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "core/AppState.h"
#include "resources/GameResourceLoader.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Written to both the size table and the file table, and used by both benchmarks to ask for the
// pack.
constexpr std::uint32_t PackKey = 0xFF0A0001;

// The pack (records of 200 bytes to 60 KiB of mixed content) stored verbatim in blocks of 128 KiB, in a
// BIG archive written once to a temporary folder: header, one FAT descriptor, the size table and the
// pack entry.
struct Fixture {
    // packBytes counts the pack before it is split into blocks, record headers included; records
    // is the count a full streamed read must reach.
    std::filesystem::path folder;
    std::size_t packBytes = 0;
    std::size_t records = 0;

    Fixture() {
        folder = std::filesystem::temp_directory_path() / "karnwick-pack-bench";
        std::filesystem::create_directories(folder);
        std::vector<std::uint8_t> pack;
        // A fixed seed with wrapping 32-bit arithmetic gives the same pack on every run.
        std::uint32_t x = 12345;
        // Appends the low byte first, whatever the host's byte order.
        auto u32 = [](std::vector<std::uint8_t>& v, std::uint32_t w) {
            for (int i = 0; i < 4; ++i)
                v.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        };
        // The shift binds before the comparison, so records are added until the pack reaches 48
        // MiB; the last one may run past it.
        while (pack.size() < 48u << 20) {
            x = x * 1103515245u + 12345u;
            const std::uint32_t size = 200 + (x >> 8) % 60000;
            // A record is three words and then its content. The size, 200 to 60199, leaves out
            // those 12 bytes, and the third word differs for each record.
            u32(pack, size);
            u32(pack, 0xEEFFC099u);
            u32(pack, 0x1000 + static_cast<std::uint32_t>(records++));
            for (std::uint32_t i = 0; i < size; ++i)
                pack.push_back(static_cast<std::uint8_t>((i * 7 + (x >> 16)) & 0x3F));
        }
        packBytes = pack.size();
        std::vector<std::uint8_t> chain;
        for (std::size_t p = 0; p < pack.size(); p += 0x20000) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(0x20000, pack.size() - p));
            // The two lengths are equal because the block is stored as it is. The last block may
            // be shorter than 128 KiB.
            u32(chain, n);
            u32(chain, n);
            chain.insert(chain.end(), pack.begin() + static_cast<std::ptrdiff_t>(p),
                         pack.begin() + static_cast<std::ptrdiff_t>(p + n));
        }
        std::vector<std::uint8_t> sizes;
        u32(sizes, PackKey);
        // The extra 4 is the length word written in front of the chain below.
        u32(sizes, static_cast<std::uint32_t>(chain.size() + 4));

        std::vector<std::uint8_t> big = {'B', 'I', 'G', 0};
        u32(big, 38);
        u32(big, 2);
        // Twelve bytes are written so far; padding to 36 and two more words put the descriptor at
        // 44.
        big.resize(36, 0);
        u32(big, 1);
        u32(big, 0);
        // Descriptor at 44: 2 entries, table at 68.
        u32(big, 2);
        u32(big, 0);
        u32(big, 68);
        u32(big, 0xFFFFFFFFu);
        u32(big, 0);
        u32(big, 0);
        const std::uint32_t sizesAt = 84;
        // The size table's entry takes 4 bytes of length and 8 of data, so the pack lands at 84 +
        // 4 + 8 = 96. Changing anything written before it moves these offsets.
        const auto packAt = static_cast<std::uint32_t>(sizesAt + 4 + sizes.size());
        u32(big, sizesAt);
        u32(big, 0xFC000002u);
        u32(big, packAt);
        u32(big, PackKey);
        u32(big, static_cast<std::uint32_t>(sizes.size()));
        big.insert(big.end(), sizes.begin(), sizes.end());
        u32(big, static_cast<std::uint32_t>(chain.size()));
        big.insert(big.end(), chain.begin(), chain.end());
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before anything mounts it.
        std::ofstream(folder / "tovrin.bf", std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// TheFixture writes the archive on first use, so the file exists before mounting. The mount call
// takes no path, so the working directory is set first; an archive already mounted is kept.
void Mount() {
    Engine::Core::App().gameIndex = 1;
    std::filesystem::current_path(TheFixture().folder);
    if (!vur::Archive::MainArchive())
        vur::Archive::MountMainArchive();
}

void BM_StreamPackRecords(benchmark::State& state) {
    Mount();
    Engine::Resource::GameResourceLoader loader(vur::Archive::MainArchive().get());
    std::vector<std::uint8_t> out;
    std::size_t mostHeld = 0;
    for (auto _ : state) {
        loader.OpenPack(PackKey);
        loader.SetStopFlag(true);
        std::size_t records = 0;
        while (loader.ReadStreamed(out)) {
            ++records;
            // Sampled after each record, and the maximum carries over all iterations.
            mostHeld = std::max(mostHeld, loader.StreamBytesHeld());
        }
        loader.EndLoad();
        // Catches a stream that ends early, which would otherwise look like a fast read.
        if (records != TheFixture().records)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TheFixture().packBytes));
    // The most the stream held at once while the pack streamed through it.
    state.counters["held_KiB"] = static_cast<double>(mostHeld) / 1024.0;
}
BENCHMARK(BM_StreamPackRecords)->Unit(benchmark::kMillisecond);

void BM_ReadWholePack(benchmark::State& state) {
    Mount();
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        vur::Archive::MainArchive()->ReadEntry(PackKey, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Uses the same byte count as the streaming benchmark, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TheFixture().packBytes));
}
BENCHMARK(BM_ReadWholePack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
