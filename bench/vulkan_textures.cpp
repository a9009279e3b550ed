// The texture cache's per-frame host cost on the fake driver of the tests: TextureCache::Acquire of a
// texture already uploaded (a hit: one hash lookup and the field compare) against a lookup in a
// std::unordered_map of the same size, and the hit of a dynamic 256x256 texture (the byte compare)
// against memcmp of the same bytes. A frame acquires every texture it draws, so hits must stay cheap and
// make no heap allocation.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/TextureCache.h"
#include "render/vulkan/Vulkan.h"
#include "support/FakeVulkan.h"
#include "support/TempFolder.h"
#include "support/TextureSources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
using Karnwick::Testing::FakeVulkan;

// Each of these textures is 4 x 4 pixels of 4 bytes, which is the 64 bytes used for the pixel
// store and for the step between sources.
constexpr std::uint32_t TextureCount = 512;
constexpr std::uint32_t DynamicSide = 256;
// A made-up handle that points at nothing. It works only because the fake driver receives the
// commands; a real driver must never see it.
const auto BenchCommands = reinterpret_cast<VkCommandBuffer>(std::uintptr_t{0x77});

// The fake backend with a cache of 512 small textures and one dynamic texture, up for the whole program.
struct Textures {
    Karnwick::Testing::TempFolder folder;
    FakeVulkan kit;
    vk::TextureCache cache;
    // The sources keep raw pointers into this array and the next, so neither may be resized after
    // the constructor.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(TextureCount * 64);
    std::vector<std::uint8_t> dynamicPixels = std::vector<std::uint8_t>(DynamicSide * DynamicSide * 4, 0x3C);
    // Equal bytes at a different address, so Memcmp has to read to the end without finding a
    // difference. It is initialised from dynamicPixels and must therefore be declared after it.
    std::vector<std::uint8_t> dynamicCopy = dynamicPixels;
    std::vector<vk::TextureSource> sources;
    vk::TextureSource dynamic;

    Textures() {
        // The three fields are the features for linear tiling, optimal tiling and buffers. Only
        // optimal tiling gets any: sampling, linear filtering and being the target of a copy. It
        // is set before Initialize and before the cache is created.
        kit.adapters[0].formats[VK_FORMAT_B8G8R8A8_UNORM] = {
            0,
            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                VK_FORMAT_FEATURE_TRANSFER_DST_BIT,
            0};
        // The order matters: Create needs the context that Initialize brings up, and || skips it
        // if Initialize fails.
        if (!vk::Initialize(kit.Window()) || !vk::TextureCache::Create(cache, vk::Context()))
            std::abort();
        for (std::uint32_t i = 0; i < TextureCount; ++i) {
            vk::TextureSource source = Karnwick::Testing::TextureSourceOf(pixels, 4, 4, 1, vk::PixelB8G8R8A8);
            // Gives every texture its own address: number 3 starts at byte 192. All pixels are
            // zero, so the sources differ only in address and key.
            source.data += 64 * i;
            source.size = 64;
            source.key = i;
            sources.push_back(source);
        }
        dynamic =
            Karnwick::Testing::TextureSourceOf(dynamicPixels, DynamicSide, DynamicSide, 1, vk::PixelB8G8R8A8);
        // Marks the texture as one without a version to compare, which is what leads to the byte
        // compare measured by AcquireDynamicHit.
        dynamic.unversioned = true;
        // Acquires everything once, so the uploads happen here and the benchmarks meet only hits.
        for (const vk::TextureSource& source : sources)
            Acquire(source);
        Acquire(dynamic);
    }
    // The cache is released first because it needs the context, which Shutdown takes down.
    ~Textures() {
        vk::TextureCache::Destroy(cache, vk::Context());
        vk::Shutdown();
    }
    // Aborts on a null set, so a failed acquire cannot be mistaken for a fast hit.
    VkDescriptorSet Acquire(const vk::TextureSource& source) {
        const VkDescriptorSet set =
            vk::TextureCache::Acquire(cache, vk::Context(), BenchCommands, source, 1, {});
        if (!set)
            std::abort();
        return set;
    }
};

Textures& TheTextures() {
    static Textures textures;
    return textures;
}

double allocationsPerHit = -1;

void AcquireHit(benchmark::State& state) {
    // Has to come before the heap counter is read: the first call builds the cache and uploads 513
    // textures, whose allocations would otherwise count as allocations of hits.
    Textures& textures = TheTextures();
    std::uint32_t next = 0;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::int64_t hits = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(textures.Acquire(textures.sources[next]));
        // Steps through all 512 textures and wraps from 511 to 0, so consecutive lookups ask for
        // different entries.
        next = (next + 1) % TextureCount;
        ++hits;
    }
    allocationsPerHit = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                        static_cast<double>(std::max<std::int64_t>(hits, 1));
    state.counters["heap_allocations_per_hit"] = allocationsPerHit;
}
BENCHMARK(AcquireHit)->Unit(benchmark::kNanosecond);

// The baseline of AcquireHit: the same addresses as keys, visited in the same order, with no field
// compare after the lookup.
void UnorderedMapLookup(benchmark::State& state) {
    Textures& textures = TheTextures();
    std::unordered_map<const std::uint8_t*, VkDescriptorSet> map;
    // The values are i + 1, so that no stored handle is null. Every source is inserted, which is
    // why the loop below can use the result of find without checking it.
    for (std::uint32_t i = 0; i < TextureCount; ++i)
        map[textures.sources[i].data] = reinterpret_cast<VkDescriptorSet>(std::uintptr_t{i + 1});
    std::uint32_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(textures.sources[next].data)->second);
        next = (next + 1) % TextureCount;
    }
}
BENCHMARK(UnorderedMapLookup)->Unit(benchmark::kNanosecond);

void AcquireDynamicHit(benchmark::State& state) {
    Textures& textures = TheTextures();
    for (auto _ : state)
        benchmark::DoNotOptimize(textures.Acquire(textures.dynamic));
    // Each hit compares all 256 * 256 * 4 = 262144 bytes, so the rate can be read next to that of
    // Memcmp. Nothing writes to dynamicPixels after the constructor, so every pass stays a hit.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textures.dynamicPixels.size()));
}
BENCHMARK(AcquireDynamicHit)->Unit(benchmark::kMicrosecond);

void Memcmp(benchmark::State& state) {
    Textures& textures = TheTextures();
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(textures.dynamicCopy.data(), textures.dynamicPixels.data(),
                                             textures.dynamicPixels.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * textures.dynamicPixels.size()));
}
BENCHMARK(Memcmp)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    const int code = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"TextureCache::Acquire hit against std::unordered_map lookup", "AcquireHit", "UnorderedMapLookup"},
         {"TextureCache::Acquire of an unchanged 256x256 dynamic texture against memcmp of its bytes",
          "AcquireDynamicHit", "Memcmp"}});
    // Still -1 if the benchmark was filtered out, and then no line is printed.
    if (allocationsPerHit >= 0)
        std::printf("AcquireHit: %.3f heap allocations per hit\n", allocationsPerHit);
    return code;
}
