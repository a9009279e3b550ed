// Decoding 1024 x 1024 texture resources of each common type into the texture store (MB/s of resource
// bytes, reading included as a copy out of memory).
#include "resources/textures/Dds.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace tx = Engine::Resource::Textures;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Header writes this key into each resource it starts, and DecodeBench stores and looks up the
// fixture under the same key, so the two must stay equal.
constexpr std::uint32_t Key = 0x24000100;
constexpr std::uint32_t PaletteKey = 0x24000200;
constexpr std::uint16_t Side = 1024;

// Serves resources from a map in place of files. Both reads take the same path and the decode mode
// is ignored. An absent key returns false and leaves out as it was.
class MemoryReader : public tx::ResourceReader {
public:
    std::map<std::uint32_t, Bytes> resources;
    bool ReadTexture(std::uint32_t key, tx::DecodeMode, Bytes& out) override {
        return ReadResource(key, out);
    }
    bool ReadResource(std::uint32_t key, Bytes& out) override {
        auto it = resources.find(key);
        if (it == resources.end())
            return false;
        // A copy, not a move: the same resource is read again in every iteration, and this copy is
        // the reading cost included in the rate.
        out = it->second;
        return true;
    }
};

// Appends the value lowest byte first whatever the host's byte order: 0x24000100 becomes 00 01 00
// 24.
void Put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Builds the 36 bytes that start every fixture except the palette and the DDS image. Type and
// format select the case, and the callers append the payload straight after it, so a field added
// or resized here shifts all of them.
Bytes Header(std::uint8_t type, std::uint8_t format, std::uint16_t flags = 0) {
    Bytes b;
    Put32(b, Key);
    Put32(b, 0);
    Put16(b, flags);
    b.push_back(type);
    b.push_back(format);
    Put16(b, Side);
    Put16(b, Side);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0xCAD01234);
    Put32(b, 0x00FF00FF);
    Put32(b, 0xC0DEC0DE);
    return b;
}

// Pseudo-random bytes from a fixed seed, so each run decodes the same data. The unsigned product
// wraps by design, and bits 16 to 23 are taken because the low bits of such a generator repeat
// quickly. The first byte is (214013 + 2531011) >> 16 = 41.
Bytes Noise(std::size_t n) {
    Bytes b(n);
    std::uint32_t x = 1;
    for (auto& v : b) {
        x = x * 214013 + 2531011;
        v = static_cast<std::uint8_t>(x >> 16);
    }
    return b;
}

// Uncompressed pixels behind a type 6 header. bytesPerPixel has to agree with the format, as it
// alone sets the payload size: 4 gives 1024 * 1024 * 4 = 4,194,304 bytes.
Bytes Raw(std::uint8_t format, std::size_t bytesPerPixel) {
    Bytes b = Header(6, format);
    const Bytes data = Noise(static_cast<std::size_t>(Side) * Side * bytesPerPixel);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Run-length 32-bit bitmap: alternating repeat packets of 16 and literal packets of 16 pixels.
Bytes RunLength() {
    Bytes b = Header(1, 16);
    // An 18-byte TGA header. The sizes are stored low byte first, so each 0, 4 pair is 4 * 256 =
    // 1024 and must follow Side if that changes.
    const Bytes head = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 32, 0};
    b.insert(b.end(), head.begin(), head.end());
    const Bytes noise = Noise(64);
    for (std::size_t pixels = 0; pixels < static_cast<std::size_t>(Side) * Side; pixels += 32) {
        // The top bit marks a repeat packet and the low seven bits hold the count less one: 0x8F
        // repeats one pixel 16 times, 0x0F is followed by 16 literal pixels. Each round thus adds
        // 1 + 4 + 1 + 64 = 70 bytes for 32 pixels, and 32 divides the pixel count exactly, so no
        // packet runs past the image.
        b.push_back(0x8F);
        b.insert(b.end(), noise.begin(), noise.begin() + 4);
        b.push_back(0x0F);
        b.insert(b.end(), noise.begin(), noise.end());
    }
    return b;
}

Bytes BitmapFile24() {
    Bytes b = Header(2, 32);
    Bytes head(54, 0);
    head[19] = 4, head[23] = 4, head[28] = 24; // 1024 x 1024, 24 bits
    b.insert(b.end(), head.begin(), head.end());
    // A row takes 1024 * 3 = 3072 bytes, already a multiple of four, so the rows need no padding.
    const Bytes data = Noise(static_cast<std::size_t>(Side) * Side * 3);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Type 10 with the whole stored chain (11 levels, small ones padded).
Bytes LevelChain(std::uint32_t code, std::uint64_t (*levelBytes)(std::uint32_t, std::uint32_t)) {
    Bytes b = Header(10, 0, 0x08);
    Put32(b, 1);
    Put32(b, code);
    Put32(b, Side);
    Put32(b, Side);
    b.push_back(10);
    b.insert(b.end(), 3, 0);
    // The two indexed codes carry the key of their palette, which DecodeBench puts in the same
    // reader.
    if (code == 1 || code == 2)
        Put32(b, PaletteKey);
    std::uint64_t total = 0;
    // The side halves down to 8 and stays there: 1024, 512, ... 16, 8, 8, 8, 8. The level
    // functions therefore never see a side below 8, and their divisions by 4 neither truncate nor
    // reach zero. For DXT1 the total is 87,392 blocks of 8 bytes, 699,136 bytes.
    for (std::uint32_t level = 0, s = Side; level < 11; ++level, s = s >= 9 ? s / 2 : s)
        total += levelBytes(s, s);
    const Bytes data = Noise(static_cast<std::size_t>(total));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::uint64_t Dxt1Level(std::uint32_t w, std::uint32_t h) {
    return (w / 4) * (h / 4) * 8ull;
}
std::uint64_t Dxt5Level(std::uint32_t w, std::uint32_t h) {
    return (w / 4) * (h / 4) * 16ull;
}
std::uint64_t Index8Level(std::uint32_t w, std::uint32_t h) {
    return static_cast<std::uint64_t>(w) * h;
}
// Two pixels share a byte, so the 1024 level takes 524,288 bytes.
std::uint64_t Index4Level(std::uint32_t w, std::uint32_t h) {
    return static_cast<std::uint64_t>(w) * h / 2;
}
std::uint64_t Colour32Level(std::uint32_t w, std::uint32_t h) {
    return static_cast<std::uint64_t>(w) * h * 4;
}

// The palette's own key, then 256 entries of 4 bytes.
Bytes Palette256() {
    Bytes b;
    Put32(b, PaletteKey);
    const Bytes entries = Noise(1024);
    b.insert(b.end(), entries.begin(), entries.end());
    return b;
}

// Every capture uses the same Key, so each call starts with a new store and a reset registry.
void DecodeBench(benchmark::State& state, Bytes resource) {
    tx::InstallStore(std::make_unique<tx::Store>());
    tx::ResetRegistry();
    MemoryReader reader;
    reader.resources[Key] = std::move(resource);
    reader.resources[PaletteKey] = Palette256();
    // One decode outside the timing proves that the fixture is readable. The loop relies on this,
    // as it dereferences what Find returns without a check.
    tx::DecodeTextureResource(reader, Key, tx::DecodeMode::Full);
    if (!tx::Find(Key)) {
        state.SkipWithError("the fixture did not decode");
        return;
    }
    for (auto _ : state) {
        tx::DecodeTextureResource(reader, Key, tx::DecodeMode::Complete);
        benchmark::DoNotOptimize(tx::Find(Key)->pixels.data());
    }
    // Counts the texture resource alone; the palette's bytes are left out of the rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reader.resources[Key].size()));
    tx::InstallStore(nullptr);
}

void DecodeDds(benchmark::State& state) {
    Bytes image(128, 0);
    std::memcpy(image.data(), "DDS ", 4);
    image[4] = 124;
    image[13] = 4, image[17] = 4; // 1024 x 1024
    image[28] = 11;
    image[76] = 32;
    image[80] = 4;
    std::memcpy(image.data() + 84, "DXT1", 4);
    std::uint64_t total = 0;
    // Unlike LevelChain, this chain goes down to side 1 and rounds up to whole blocks: sides 4, 2
    // and 1 each take one block of 8 bytes. The total is 87,383 blocks, 699,064 bytes.
    for (std::uint32_t level = 0, s = Side; level<11; ++level, s = s> 3 ? s / 2 : 1)
        total += ((s + 3) / 4) * ((s + 3) / 4) * 8ull;
    const Bytes data = Noise(static_cast<std::size_t>(total));
    image.insert(image.end(), data.begin(), data.end());
    for (auto _ : state) {
        // A new record for each iteration, so no decode starts from the result of the one before.
        // No reader, store or registry takes part here.
        tx::Texture record;
        benchmark::DoNotOptimize(tx::DecodeDds(image, record));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(image.size()));
}

} // namespace

// The captured arguments are evaluated each time the library calls the benchmark, ahead of its
// timed loop, so building a fixture costs no measured time and DecodeBench can move it away.
BENCHMARK_CAPTURE(DecodeBench, raw_argb32, Raw(16, 4))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, raw_rgb24, Raw(32, 3))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, raw_a1r5g5b5, Raw(48, 2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, raw_a4r4g4b4, Raw(49, 2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, bitmap_run_length_32, RunLength())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, bitmap_file_24, BitmapFile24())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, chain_argb32_mips, LevelChain(0, Colour32Level))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, chain_dxt1_mips, LevelChain(5, Dxt1Level))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, chain_dxt5_mips, LevelChain(7, Dxt5Level))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, chain_index8_mips, LevelChain(1, Index8Level))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodeBench, chain_index4_mips, LevelChain(2, Index4Level))->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeDds)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
