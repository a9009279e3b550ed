// Reading whole entries by key from an archive opened without read-ahead (as the data archive is): a
// resource stored as plain bytes, and as block chains of verbatim, LZO1X and two-pass blocks. Each is
// read into a vector kept across reads and into a fresh vector per read.
#include "archive/BigFile.h"

#include "BenchData.h"

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Karnwick::Bench::AppendU32;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t ResourceSize = 16u << 20;
constexpr std::uint32_t BlockSize = 0x20000;

enum Layout : std::uint32_t { Plain, Verbatim, Lzo, TwoPass, LayoutCount };
const char* const LayoutNames[] = {"plain", "verbatim", "lzo", "two_pass"};

Bytes Compress(const std::uint8_t* raw, std::size_t n) {
    static Bytes work(LZO1X_1_MEM_COMPRESS);
    Bytes packed(n + n / 16 + 67);
    lzo_uint length = packed.size();
    lzo1x_1_compress(raw, n, packed.data(), &length, work.data());
    packed.resize(length);
    return packed;
}

// The resource cut into blocks of 128 KiB; a block that does not shrink is stored verbatim.
Bytes Chain(const Bytes& resource, Layout layout) {
    Bytes chain;
    for (std::size_t p = 0; p < resource.size(); p += BlockSize) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(BlockSize, resource.size() - p));
        const std::uint8_t* raw = resource.data() + p;
        Bytes stored;
        std::uint32_t flag = 0;
        if (layout == Lzo) {
            stored = Compress(raw, n);
        } else if (layout == TwoPass) {
            const Bytes once = Compress(raw, n);
            stored = Compress(once.data(), once.size());
            flag = 0x80000000u;
        }
        if (stored.empty() || stored.size() >= n) {
            stored.assign(raw, raw + n);
            flag = 0;
        }
        AppendU32(chain, n);
        AppendU32(chain, static_cast<std::uint32_t>(stored.size()) | flag);
        chain.insert(chain.end(), stored.begin(), stored.end());
    }
    return chain;
}

// One BIG archive with the resource under keys 0 to 3, one per layout.
struct Fixture {
    std::filesystem::path path;
    Bytes resource;

    Fixture() {
        if (lzo_init() != LZO_E_OK)
            std::abort();
        const Bytes text = Karnwick::Bench::TextLike(ResourceSize / 2, 7);
        resource = Karnwick::Bench::BinaryLike(ResourceSize / 2, 8);
        resource.insert(resource.end(), text.begin(), text.end());

        Bytes big = {'B', 'I', 'G', 0};
        AppendU32(big, 38);
        AppendU32(big, LayoutCount);
        big.resize(36, 0);
        AppendU32(big, 1);
        AppendU32(big, 0);
        // The one descriptor at 44, its table at 68, the entries after the table.
        for (const std::uint32_t word : {std::uint32_t{LayoutCount}, 0u, 68u, 0xFFFFFFFFu, 0u, 0u})
            AppendU32(big, word);
        Bytes entries;
        for (std::uint32_t key = 0; key < LayoutCount; ++key) {
            const Bytes stored = key == Plain ? resource : Chain(resource, static_cast<Layout>(key));
            AppendU32(big, static_cast<std::uint32_t>(68 + 8 * LayoutCount + entries.size()));
            AppendU32(big, key);
            AppendU32(entries, static_cast<std::uint32_t>(stored.size()));
            entries.insert(entries.end(), stored.begin(), stored.end());
        }
        big.insert(big.end(), entries.begin(), entries.end());
        path = std::filesystem::temp_directory_path() /
               ("karnwick-read-entry-bench-" + std::to_string(::getpid()) + ".bf");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Arguments: the layout, then 1 to keep the output vector across reads or 0 for a fresh one per read.
void BM_ReadEntry(benchmark::State& state) {
    const auto key = static_cast<std::uint32_t>(state.range(0));
    const bool reuse = state.range(1) != 0;
    state.SetLabel(std::string(LayoutNames[key]) + (reuse ? " reused" : " fresh"));
    vur::Archive::BigFile archive;
    std::string error;
    if (!archive.Open(TheFixture().path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Bytes kept;
    for (auto _ : state) {
        Bytes fresh;
        Bytes& out = reuse ? kept : fresh;
        if (!archive.ReadEntry(key, out) || out.size() != ResourceSize) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    if (kept.size() == ResourceSize && kept != TheFixture().resource)
        state.SkipWithError("wrong bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ResourceSize));
}
BENCHMARK(BM_ReadEntry)
    ->ArgsProduct({{Plain, Verbatim, Lzo, TwoPass}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
