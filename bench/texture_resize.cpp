// Resizing reference textures as a world load does: a 512 x 512 source halved to 128 x 128 and doubled
// to 1024 x 1024, resampled by area to 384 x 384, and an 8-bit indexed source halved and resampled
// (MB/s of source pixels).
#include "resources/textures/Resize.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace tx = Engine::Resource::Textures;

namespace {

constexpr std::uint32_t Side = 512;

// Fills the 512 * 512 * 4 = 1,048,576 bytes from a fixed seed, so every benchmark and run resizes
// the same image.
tx::Texture ColourSource() {
    tx::Texture t;
    t.width = t.height = Side;
    t.bitDepth = 32;
    t.pixels.resize(std::size_t{Side} * Side * 4);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : t.pixels) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return t;
}

// The image lives in indexCopy and colourTable; pixels stays empty, which is why the callers
// measure indexCopy.size().
tx::Texture IndexedSource() {
    tx::Texture t;
    t.width = t.height = Side;
    t.savedIndexKind = tx::PixelsIndex8;
    t.indexCopy.resize(std::size_t{Side} * Side);
    // The cast keeps the value modulo 256. As 7 is odd, each stretch of 256 pixels uses every
    // table entry once: pixel 37 gets 259 - 256 = 3.
    for (std::size_t i = 0; i < t.indexCopy.size(); ++i)
        t.indexCopy[i] = static_cast<std::uint8_t>(i * 7);
    t.colourTable.resize(256);
    // Entry 16 is 0xFF102030. The largest product, 0x010100FD, spills into the top byte, but the
    // OR leaves that byte at 0xFF.
    for (std::uint32_t i = 0; i < 256; ++i)
        t.colourTable[i] = 0xFF000000u | i * 0x010203u;
    return t;
}

void Run(benchmark::State& state, const tx::Texture& source, std::uint32_t w, std::uint32_t h,
         std::size_t sourceBytes) {
    // Declared outside the loop, so its storage can serve again in later iterations.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!tx::Resize(source, w, h, out))
            state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts source bytes: 4 per pixel for the colour source, 1 for the indexed one.
    // Equal MB/s therefore means four times as many indexed pixels.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sourceBytes));
}

void BM_ResizeHalve(benchmark::State& state) {
    const tx::Texture source = ColourSource();
    Run(state, source, 128, 128, source.pixels.size());
}
void BM_ResizeDouble(benchmark::State& state) {
    const tx::Texture source = ColourSource();
    Run(state, source, 1024, 1024, source.pixels.size());
}
// 512 to 384 is a 4:3 ratio, not a power of two, so an output pixel spans 1.33 source pixels on
// each axis.
void BM_ResizeArea(benchmark::State& state) {
    const tx::Texture source = ColourSource();
    Run(state, source, 384, 384, source.pixels.size());
}
void BM_ResizeIndexedHalve(benchmark::State& state) {
    const tx::Texture source = IndexedSource();
    Run(state, source, 128, 128, source.indexCopy.size());
}
void BM_ResizeIndexedArea(benchmark::State& state) {
    const tx::Texture source = IndexedSource();
    Run(state, source, 384, 384, source.indexCopy.size());
}

} // namespace

BENCHMARK(BM_ResizeHalve);
BENCHMARK(BM_ResizeDouble);
BENCHMARK(BM_ResizeArea);
BENCHMARK(BM_ResizeIndexedHalve);
BENCHMARK(BM_ResizeIndexedArea);
BENCHMARK_MAIN();
