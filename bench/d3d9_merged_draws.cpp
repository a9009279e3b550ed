// The Direct3D 9 merged index-range draw: a repeated set of 32 small ranges (8 triangles each, over one
// bound vertex stream) drawn as one merged indexed draw against the same ranges drawn one by one (each its
// own index buffer and draw call); the vertices are degenerate so that the device's per-call work, not
// rasterising, is what is measured. Goal: the merged draw at least twice as fast. With its heap
// allocations per draw.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/merged/MergedIndexDraws.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

// Draws the same 32 index ranges in two ways and prints the ratio of the times. Each benchmark
// builds its own RangeSet, whose constructor also binds the vertex stream and format that the
// draws read. One loop iteration covers the whole set in both benchmarks, so their times compare
// directly without scaling. The merged benchmark also stores its allocation average for main,
// which runs the benchmarks first and then reads the results.
constexpr std::uint32_t RangeCount = 32;
constexpr std::uint32_t RangeTriangles = 8;
constexpr std::uint32_t Vertices = 3 * RangeCount;

// Holds one set of ranges in both forms: ranges[r] for the merged draw and buffers[r] for the
// single one. ranges points into indices, so those lists must not change while the set is in use.
// The destructor releases the index buffers and the vertex buffer.
struct RangeSet {
    std::vector<std::vector<std::uint16_t>> indices;
    std::vector<MergedIndexRange> ranges;
    std::vector<IDirect3DIndexBuffer9*> buffers;
    IDirect3DVertexBuffer9* vertices = nullptr;

    explicit RangeSet(IDirect3DDevice9* device) {
        for (std::uint32_t r = 0; r < RangeCount; ++r) {
            std::vector<std::uint16_t>& list = indices.emplace_back();
            // One triangle repeated eight times: range 2 holds 6, 7, 8 over and over, 24 indices
            // in all. The values are absolute positions in the shared vertex buffer, not relative
            // to the range.
            for (std::uint32_t k = 0; k < 3 * RangeTriangles; ++k)
                list.push_back(static_cast<std::uint16_t>(3 * r + k % 3));
        }
        for (std::uint32_t r = 0; r < RangeCount; ++r) {
            ranges.push_back({indices[r].data(), RangeTriangles, 3 * r, 3});
            IDirect3DIndexBuffer9* buffer = nullptr;
            const UINT bytes = static_cast<UINT>(indices[r].size() * 2);
            device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                                      nullptr);
            void* data = nullptr;
            if (buffer && SUCCEEDED(buffer->Lock(0, bytes, &data, 0))) {
                std::memcpy(data, indices[r].data(), bytes);
                buffer->Unlock();
            }
            // Stored even when creation failed and the pointer is null, so that buffers[r] still
            // matches ranges[r]; the destructor skips nulls.
            buffers.push_back(buffer);
        }
        // 96 vertices of 16 bytes, four floats each as D3DFVF_XYZRHW lays them out, 1,536 bytes.
        // Filled with zeros, the corners coincide and the triangles have no area.
        device->CreateVertexBuffer(Vertices * 16, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vertices, nullptr);
        void* data = nullptr;
        if (vertices && SUCCEEDED(vertices->Lock(0, Vertices * 16, &data, 0))) {
            std::memset(data, 0, Vertices * 16);
            vertices->Unlock();
        }
        device->SetStreamSource(0, vertices, 0, 16);
        device->SetFVF(D3DFVF_XYZRHW);
    }
    ~RangeSet() {
        for (IDirect3DIndexBuffer9* buffer : buffers)
            if (buffer)
                buffer->Release();
        if (vertices)
            vertices->Release();
    }
};

double mergedAllocations = -1;

void MergedRangeDraw(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    RangeSet set(context->device);
    MergedIndexDraws& merged = context->mergedDraws;
    // Serves as the untimed first draw and as a check: without it, a set that Draw declines would
    // be timed as if it had been drawn.
    if (merged.Draw(set.ranges.data(), RangeCount, Vertices) != MergedIndexDraws::Drawn) {
        state.SkipWithError("the set was declined");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(merged.Draw(set.ranges.data(), RangeCount, Vertices));
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 100; ++i)
        merged.Draw(set.ranges.data(), RangeCount, Vertices);
    mergedAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 100.0;
    // Clears the index binding while set still exists; its buffers are released when the function
    // returns.
    DeviceState::SetIndices(context->device, nullptr);
}
BENCHMARK(MergedRangeDraw);

void RangesOneByOne(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    RangeSet set(context->device);
    IDirect3DDevice9* device = context->device;
    for (auto _ : state) {
        for (std::uint32_t r = 0; r < RangeCount; ++r) {
            DeviceState::SetIndices(device, set.buffers[r]);
            // The indices are absolute, so the base vertex is 0, and 3 * r with a count of 3 only
            // tells the device which vertices are used: range 2 uses vertices 6 to 8. Each range
            // has its own buffer, so the start index is 0.
            benchmark::DoNotOptimize(
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3 * r, 3, 0, RangeTriangles));
        }
    }
    // The last buffer of the set is still bound here, so it is unbound before the destructor
    // releases it.
    DeviceState::SetIndices(device, nullptr);
}
BENCHMARK(RangesOneByOne);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double merged = reporter.Seconds("MergedRangeDraw"), single = reporter.Seconds("RangesOneByOne");
    // Single over merged, so higher is better: 10 us against 4 us prints 2.50. The goal is only
    // printed; missing it does not change the exit code.
    if (merged > 0 && single > 0)
        std::printf("Merged draw of 32 ranges against the ranges one by one: %.2f us against %.2f us, "
                    "speed-up %.2f (goal >= 2)\n",
                    merged * 1e6, single * 1e6, single / merged);
    if (mergedAllocations >= 0)
        std::printf("Heap allocations per merged draw: %.2f\n", mergedAllocations);
    return 0;
}
