// LZO1X decompression: the engine's decompressor against liblzo2's lzo1x_decompress_safe on the same
// 64 MiB of blocks (text-like, binary-like and random, 128 KiB each, compressed by liblzo2's LZO1X-1).
#include "archive/Lzo1x.h"
#include "TimeRatio.h"

#include "BenchData.h"

#include <benchmark/benchmark.h>
#include <lzo/lzo1x.h>

#include <cstdio>
#include <vector>

namespace {

// Times two decompressors over one corpus of compressed blocks and compares their throughput. Data
// generates and compresses the corpus once, and each benchmark then unpacks every block per
// iteration into a single reused buffer. Rates are counted in unpacked bytes.
constexpr std::size_t BlockSize = 0x20000;
constexpr std::size_t TotalSize = 64u << 20;

struct Corpus {
    // Runs parallel to rawSizes: packed[i] unpacks to rawSizes[i] bytes.
    std::vector<std::vector<std::uint8_t>> packed;
    std::vector<std::size_t> rawSizes;
    std::size_t rawTotal = 0;
};

const Corpus& Data() {
    static const Corpus corpus = [] {
        Corpus c;
        // liblzo2 requires lzo_init to succeed before its other functions are used.
        if (lzo_init() != LZO_E_OK)
            std::abort();
        std::vector<std::uint8_t> work(LZO1X_1_MEM_COMPRESS);
        std::uint32_t seed = 1;
        // 64 MiB in steps of 128 KiB gives 512 blocks, each with its own seed.
        for (std::size_t done = 0; done < TotalSize; done += BlockSize, ++seed) {
            std::vector<std::uint8_t> raw;
            // The seed starts at 1, so the kinds repeat as binary-like, random, text-like.
            switch (seed % 3) {
            case 0:
                raw = Karnwick::Bench::TextLike(BlockSize, seed);
                break;
            case 1:
                raw = Karnwick::Bench::BinaryLike(BlockSize, seed);
                break;
            default:
                raw = Karnwick::Bench::RandomBytes(BlockSize, seed);
                break;
            }
            // LZO output can be larger than its input when the data does not compress. This leaves
            // room for that: 131072 + 8192 + 67 = 139331 bytes for one block.
            std::vector<std::uint8_t> packed(raw.size() + raw.size() / 16 + 67);
            lzo_uint length = packed.size();
            lzo1x_1_compress(raw.data(), raw.size(), packed.data(), &length, work.data());
            // Cuts the buffer to the compressed length, so packed.size() is the exact input size
            // for both decompressors.
            packed.resize(length);
            c.packed.push_back(std::move(packed));
            c.rawSizes.push_back(raw.size());
            c.rawTotal += raw.size();
        }
        return c;
    }();
    return corpus;
}

void Ours(benchmark::State& state) {
    const Corpus& corpus = Data();
    std::vector<std::uint8_t> out(BlockSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < corpus.packed.size(); ++i) {
            const auto& packed = corpus.packed[i];
            const auto result =
                vur::Archive::Lzo1xDecompress(packed.data(), packed.size(), out.data(), corpus.rawSizes[i]);
            if (!result.ok)
                state.SkipWithError("decompression failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // One iteration counts as rawTotal bytes, the full 64 MiB of output, whatever the compressed
    // size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.rawTotal));
}

void Liblzo2Safe(benchmark::State& state) {
    const Corpus& corpus = Data();
    std::vector<std::uint8_t> out(BlockSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < corpus.packed.size(); ++i) {
            const auto& packed = corpus.packed[i];
            // liblzo2 reads this as the room in the output buffer and overwrites it with the bytes
            // written, so it is set again for each block.
            lzo_uint length = corpus.rawSizes[i];
            if (lzo1x_decompress_safe(packed.data(), packed.size(), out.data(), &length, nullptr) != LZO_E_OK)
                state.SkipWithError("decompression failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.rawTotal));
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Liblzo2Safe)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // Builds the corpus before the benchmarks start, which keeps compression out of their run.
    Data();
    Karnwick::Bench::MedianThroughputReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ours = reporter.medians["Ours"];
    const double reference = reporter.medians["Liblzo2Safe"];
    // Both values are throughputs, so a ratio above 1 means the engine is faster: 900 against 750
    // MB/s gives 1.2. The test also keeps the division away from zero.
    if (ours > 0 && reference > 0)
        std::printf(
            "LZO1X decompression, %zu MiB mixed: ours %.0f MB/s, liblzo2 safe %.0f MB/s, ratio %.3f\n",
            TotalSize >> 20, ours / 1e6, reference / 1e6, ours / reference);
    return 0;
}
