// The scene frame's host-side preparation on synthetic frames of 1k, 5k and 20k batches (spread over
// the four lists, two material records each, a new object matrix every fourth batch, one light set per
// 16 batches): the checks and records (BuildSceneRecords) against the reference of copying every batch
// and material record once (the least any preparation reads), and the upload of the records into
// host-mapped buffers on the fake driver of the tests against memcpy of the same bytes. Heap
// allocations per frame after the first must be 0.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/vulkan/Buffer.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/ScenePrepare.h"
#include "render/vulkan/Vulkan.h"
#include "support/FakeVulkan.h"
#include "support/SceneFrameBuilder.h"
#include "support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace R = Engine::Render;
namespace S = Engine::Render::Vulkan::Scene;
namespace vk = Engine::Render::Vulkan;
using Karnwick::Testing::SceneFrameBuilder;

constexpr std::uint64_t StorageRange = 1u << 27;

// Builds each batch count once and keeps it, so all benchmarks of one size work on the same frame.
// Inserting into a std::map does not move its other entries, so references handed out earlier stay
// valid.
const R::SceneFrame& SyntheticFrame(std::int64_t batches) {
    static std::map<std::int64_t, R::SceneFrame> frames;
    auto found = frames.find(batches);
    if (found == frames.end())
        found = frames.emplace(batches, SceneFrameBuilder::Synthetic(static_cast<std::uint32_t>(batches), 1280, 720))
                    .first;
    return found->second;
}

std::map<std::int64_t, double> allocationsPerFrame;

// Times repeated preparation into one PreparedRecords object. The untimed first call lets its
// arrays grow, so the loop shows whether their storage is reused from frame to frame.
void PrepareRecords(benchmark::State& state) {
    const R::SceneFrame& frame = SyntheticFrame(state.range(0));
    S::PreparedRecords records;
    // A result that tests true is the failure here, the opposite of Initialize and Upload below,
    // which are tested with a not.
    if (S::BuildSceneRecords(frame, StorageRange, records))
        std::abort();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        // The result is only kept from being optimised away, not checked: the same frame and range
        // already passed in the call above.
        benchmark::DoNotOptimize(S::BuildSceneRecords(frame, StorageRange, records));
        benchmark::ClobberMemory();
    }
    // Keyed by batch count, so the three arguments do not overwrite each other, while a repeated
    // run of one argument replaces its earlier value.
    allocationsPerFrame[state.range(0)] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_frame"] = allocationsPerFrame[state.range(0)];
}
BENCHMARK(PrepareRecords)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void CopyBatches(benchmark::State& state) {
    const R::SceneFrame& frame = SyntheticFrame(state.range(0));
    // Sized by the requested batch count, not by the lists, so the four lists together must not
    // hold more items than that or the copies below would run past the end.
    std::vector<R::DrawItem> batches(static_cast<std::size_t>(state.range(0)));
    std::vector<R::MaterialRecord> materials(frame.materials.size());
    for (auto _ : state) {
        std::size_t at = 0;
        for (const auto* list : {&frame.opaqueItems, &frame.items, &frame.haloItems, &frame.lateItems}) {
            std::memcpy(batches.data() + at, list->data(), list->size() * sizeof(R::DrawItem));
            // Counts items, not bytes: the pointer addition above scales by the item size, while
            // memcpy needs the size multiplied out. Each list thus lands right after the one
            // before it.
            at += list->size();
        }
        std::memcpy(materials.data(), frame.materials.data(), materials.size() * sizeof(R::MaterialRecord));
        benchmark::DoNotOptimize(batches.data());
        benchmark::DoNotOptimize(materials.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyBatches)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The fake backend, up for the whole program.
struct Backend {
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::FakeVulkan kit;
    // Unlike the memory benchmark's backend, this one leaves the adapter's memory layout as the
    // kit sets it up.
    Backend() {
        if (!vk::Initialize(kit.Window()))
            std::abort();
    }
    ~Backend() { vk::Shutdown(); }
};
Backend& TheBackend() {
    static Backend backend;
    return backend;
}

void UploadRecords(benchmark::State& state) {
    TheBackend();
    S::PreparedRecords records;
    // Records are built once before timing, so this benchmark measures only the transfer; the cost
    // of building them belongs to PrepareRecords.
    if (S::BuildSceneRecords(SyntheticFrame(state.range(0)), StorageRange, records))
        std::abort();
    vk::Buffer drawData;
    vk::Buffer lightSets;
    // Both uploads must succeed. The || stops at the first failure and aborts, so a failed upload
    // can never be timed as a fast one. Sizes are given in bytes, hence the multiplication by the
    // record size.
    const auto upload = [&] {
        if (!vk::Buffer::Upload(drawData, vk::Context(), records.drawData.data(),
                                records.drawData.size() * sizeof(S::DrawData), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) ||
            !vk::Buffer::Upload(lightSets, vk::Context(), records.lightSets.data(),
                                records.lightSets.size() * sizeof(S::LightSet), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
            std::abort();
    };
    // Leaves the work of a first upload into two empty buffers out of the timing.
    upload();
    for (auto _ : state) {
        upload();
        benchmark::ClobberMemory();
    }
    vk::Buffer::Destroy(drawData, vk::Context());
    vk::Buffer::Destroy(lightSets, vk::Context());
}
BENCHMARK(UploadRecords)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The baseline of UploadRecords: the same two arrays in the same order, copied into ordinary
// vectors. It needs no backend and so never starts one.
void CopyRecords(benchmark::State& state) {
    S::PreparedRecords records;
    if (S::BuildSceneRecords(SyntheticFrame(state.range(0)), StorageRange, records))
        std::abort();
    // Vectors of this size are zero-filled on construction, so their pages have been written
    // before the timed copies begin.
    std::vector<S::DrawData> drawData(records.drawData.size());
    std::vector<S::LightSet> lightSets(records.lightSets.size());
    for (auto _ : state) {
        std::memcpy(drawData.data(), records.drawData.data(), drawData.size() * sizeof(S::DrawData));
        std::memcpy(lightSets.data(), records.lightSets.data(), lightSets.size() * sizeof(S::LightSet));
        benchmark::DoNotOptimize(drawData.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyRecords)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<Karnwick::Bench::TimeRatioReporter::Pair> pairs;
    // These strings must equal the Arg values registered above, because each pair finds its two
    // results by full name, such as PrepareRecords/5000 and CopyBatches/5000.
    for (const char* batches : {"1000", "5000", "20000"}) {
        const std::string arg = batches;
        pairs.push_back({"Scene checks and records of " + arg + " batches against copying the batches once (goal: 3 or less)",
                         "PrepareRecords/" + arg, "CopyBatches/" + arg});
        pairs.push_back({"Scene record upload of " + arg + " batches against memcpy (goal: 1.5 or less)",
                         "UploadRecords/" + arg, "CopyRecords/" + arg});
    }
    const int code = Karnwick::Bench::RunWithRatios(argc, argv, pairs);
    // Filled while the benchmarks run, so it is read afterwards. The map holds only the sizes that
    // ran and yields them in rising order; the cast makes the 64-bit key match %lld on platforms
    // where it is a plain long.
    for (const auto& [batches, allocations] : allocationsPerFrame)
        std::printf("PrepareRecords/%lld: %.3f heap allocations per frame after the first\n",
                    static_cast<long long>(batches), allocations);
    return code;
}
