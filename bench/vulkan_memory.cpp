// The Vulkan backend's host-side costs on the fake driver of the tests: allocate/free churn of mixed
// sizes through the block allocator (ns per pair, and heap allocations per pair after warm-up, which
// must be 0); Buffer::Upload of 64 KiB to 16 MiB against memcpy of the same bytes (goal: within 1.5x);
// and FNV-1a-64 over 64 MiB, the pipeline-cache file's hash, against memcpy bandwidth.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/Fnv1a.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/Vulkan.h"
#include "support/FakeVulkan.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
using Karnwick::Testing::FakeVulkan;

// The fake backend, up for the whole program.
struct Backend {
    // The destructor body shuts the backend down before any member is destroyed, and members go in
    // reverse order, so the kit outlives Shutdown and the folder outlives the kit.
    Karnwick::Testing::TempFolder folder;
    FakeVulkan kit;
    Backend() {
        // The second number of each memory type picks a heap from the list below: type 0 is
        // device-local on the 8 GiB heap, type 1 is host-visible and coherent on the 1 GiB heap.
        // The layout is set before Initialize, so the backend comes up against it. The ull suffix
        // matters, as 8 << 30 does not fit in an int.
        kit.adapters[0].SetMemory(
            {{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0},
             {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1}},
            {8ull << 30, 1ull << 30});
        if (!vk::Initialize(kit.Window()))
            std::abort();
    }
    ~Backend() { vk::Shutdown(); }
};

// Built on the first call and destroyed at program exit, so benchmarks that need no Vulkan cost no
// start-up.
Backend& TheBackend() {
    static Backend backend;
    return backend;
}

// Negative means the churn benchmark has not run, for example because a filter left it out; main
// then prints nothing for it.
double allocationsPerPair = -1;

// Keeps 64 ranges live and replaces the oldest one on every call of pair. As 64 is a multiple of
// the 8 sizes, a slot gets the same size on every round: call 73 frees slot 9 and allocates slot 9
// again with size index 1, which is 4096 bytes, just as call 9 did.
void AllocateFreeChurn(benchmark::State& state) {
    TheBackend();
    vk::DeviceContext& context = vk::Context();
    constexpr std::array<std::uint64_t, 8> sizes = {256, 4096, 65536, 1000, 300000, 16384, 777, 2 << 20};
    constexpr std::size_t live = 64;
    std::array<vk::MemoryRange, live> ranges{};
    std::size_t next = 0;
    auto pair = [&] {
        // During the first 64 calls this passes a value-initialised range that was never
        // allocated, so FreeMemory has to accept an empty range.
        vk::FreeMemory(context, ranges[next % live]);
        // The fields are size, alignment and the mask of allowed memory types; ~0u allows every
        // type and leaves the choice to the memory kind. 1000, 777 and 300000 are not multiples of
        // the alignment of 256.
        const VkMemoryRequirements requirements{sizes[next % sizes.size()], 256, ~0u};
        if (!vk::AllocateMemory(context, requirements, vk::BufferClass, false, nullptr,
                                vk::MemoryKind::DeviceLocal, ranges[next % live]))
            std::abort();
        ++next;
    };
    for (std::size_t i = 0; i < 4 * live; ++i) // warm-up: the blocks and their free lists are made
        pair();
    // Read after the 256 warm-up pairs, so what the allocator takes from the heap to build its
    // blocks is left out of the count.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::int64_t pairs = 0;
    for (auto _ : state) {
        pair();
        ++pairs;
    }
    // The max keeps the division defined if the loop made no pass. The framework may call this
    // function several times with growing iteration counts, and the last call's value is the one
    // that stays.
    allocationsPerPair = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                         static_cast<double>(std::max<std::int64_t>(pairs, 1));
    state.counters["heap_allocations_per_pair"] = allocationsPerPair;
    for (vk::MemoryRange& range : ranges)
        vk::FreeMemory(context, range);
}
BENCHMARK(AllocateFreeChurn)->Unit(benchmark::kNanosecond);

const std::vector<std::uint8_t>& Source() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> data(64u << 20);
        // The product is shifted before the cast, so each byte holds bits 24 to 31 of it: i = 1
        // gives 0x9E3779B1 and so 0x9E, i = 2 gives 0x3C.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        return data;
    }();
    return bytes;
}

void BufferUpload(benchmark::State& state) {
    TheBackend();
    const auto length = static_cast<std::uint64_t>(state.range(0));
    vk::Buffer buffer;
    // The first upload to an empty buffer is left out of the timing, as is building the source
    // bytes; the loop then repeats an upload of the same length into the same buffer.
    vk::Buffer::Upload(buffer, vk::Context(), Source().data(), length, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    for (auto _ : state) {
        vk::Buffer::Upload(buffer, vk::Context(), Source().data(), length, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
    vk::Buffer::Destroy(buffer, vk::Context());
}
BENCHMARK(BufferUpload)->RangeMultiplier(4)->Range(64 << 10, 16 << 20)->Unit(benchmark::kMicrosecond);

void Memcpy(benchmark::State& state) {
    const auto length = static_cast<std::size_t>(state.range(0));
    std::unique_ptr<std::uint8_t[]> destination(new std::uint8_t[length]);
    // new leaves the bytes uninitialised, so writing them here makes the system map the pages
    // before timing starts, and page faults do not count against memcpy.
    std::memset(destination.get(), 0, length);
    for (auto _ : state) {
        std::memcpy(destination.get(), Source().data(), length);
        benchmark::DoNotOptimize(destination.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}
// The range goes up to 64 MiB, further than BufferUpload, because the hash benchmark is compared
// with the 67108864-byte copy.
BENCHMARK(Memcpy)->RangeMultiplier(4)->Range(64 << 10, 64 << 20)->Unit(benchmark::kMicrosecond);

void Fnv1a64(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Fnv1a64(Source()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Source().size()));
}
BENCHMARK(Fnv1a64)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<Karnwick::Bench::TimeRatioReporter::Pair> pairs;
    // Must give the same sizes as the BufferUpload range, since pairs are matched by benchmark
    // name: 65536, 262144, 1048576, 4194304 and 16777216.
    for (int size = 64 << 10; size <= 16 << 20; size *= 4) {
        const std::string arg = std::to_string(size);
        pairs.push_back({"Buffer::Upload of " + arg + " bytes (goal: ratio 1.5 or less)",
                         "BufferUpload/" + arg, "Memcpy/" + arg});
    }
    pairs.push_back({"FNV-1a-64 over 67108864 bytes against memcpy", "Fnv1a64", "Memcpy/67108864"});
    // Runs the benchmarks, so allocationsPerPair has its value only after this call. The count is
    // only printed and does not change the exit code.
    const int code = Karnwick::Bench::RunWithRatios(argc, argv, pairs);
    if (allocationsPerPair >= 0)
        std::printf("AllocateFreeChurn: %.3f heap allocations per allocate/free pair after warm-up\n",
                    allocationsPerPair);
    return code;
}
