// The Direct3D 9 mesh cache and draw state: cutting a skinned mesh of 10,000 triangles that use 100
// bones into partitions of at most 63 bones (new vertices, palette-local references, the attribute
// streams rebuilt) against a reference that only copies each triangle's three corners and converts the
// same streams, the work any partitioning has to do; and an idle ApplyTextureStages (nothing dirty, the
// same draw flags) in nanoseconds, with its heap allocations.
#include "D3D9BenchDevice.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/MeshCache.h"
#include "support/OptimizedMeshBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace Engine::Render::DX9;

constexpr std::uint32_t Triangles = 10000;
constexpr std::uint32_t Stride = 52;

// Each triangle has its own three corners; its bones lie in a window of eight that moves along the mesh,
// as the bones of a skinned body follow its parts.
const std::shared_ptr<const OptimizedMesh>& SkinnedMesh() {
    static const std::shared_ptr<const OptimizedMesh> mesh = [] {
        Karnwick::Testing::OptimizedMeshBuilder builder(3, Stride);
        std::uint32_t seed = 12345;
        const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (std::uint32_t t = 0; t < Triangles; ++t) {
            const std::uint32_t base = t * 93 / Triangles;
            for (int corner = 0; corner < 3; ++corner) {
                std::array<std::int16_t, 3> bones{};
                for (auto& bone : bones)
                    bone = static_cast<std::int16_t>(3 * (base + (next() >> 16) % 8));
                builder.Vertex(static_cast<float>(t), static_cast<float>(corner), 0.0f, bones);
            }
            builder.Triangle(static_cast<std::uint16_t>(3 * t), static_cast<std::uint16_t>(3 * t + 1),
                             static_cast<std::uint16_t>(3 * t + 2));
        }
        return std::shared_ptr<const OptimizedMesh>(builder.Build());
    }();
    return mesh;
}

void PartitionBones10000Triangles(benchmark::State& state) {
    for (auto _ : state) {
        OptimizedMeshEntry entry;
        entry.source = SkinnedMesh();
        entry.skinningLimit = 63;
        if (!MeshCache::PartitionBones(entry, 100))
            state.SkipWithError("partitioning failed");
        benchmark::DoNotOptimize(entry.partitioned->geometry.vertexBytes.data());
    }
}
BENCHMARK(PartitionBones10000Triangles)->Unit(benchmark::kMillisecond);

void CopyCorners10000Triangles(benchmark::State& state) {
    const OptimizedMesh& mesh = *SkinnedMesh();
    for (auto _ : state) {
        std::vector<std::uint8_t> out(mesh.vertexBytes);
        out.reserve(out.size() + mesh.indices.size() * Stride);
        for (const std::uint16_t index : mesh.indices) {
            const std::uint8_t* vertex = mesh.vertexBytes.data() + std::size_t{index} * Stride;
            out.insert(out.end(), vertex, vertex + Stride);
        }
        auto streams = Engine::Render::ConvertVertexStream(3, static_cast<std::uint32_t>(out.size() / Stride),
                                                           Stride, out);
        benchmark::DoNotOptimize(streams.positions.data());
    }
}
BENCHMARK(CopyCorners10000Triangles)->Unit(benchmark::kMillisecond);

double applyAllocations = -1;

void IdleApplyTextureStages(benchmark::State& state) {
    static IDirect3D9* direct3d = nullptr;
    static vur::render::PcRenderContext* context = [] {
        vur::render::PcRenderContext* made = vur::render::PcRenderContext::Create();
        made->device = Karnwick::Bench::CreateBenchDevice(direct3d, 64, 48);
        DeviceState::BindDevice(made->device);
        return made;
    }();
    const std::uint32_t flags = DrawFlag::DepthTest | DrawFlag::FogAllowed;
    vur::render::PcRenderContext::ApplyTextureStages(context, flags);
    for (auto _ : state)
        vur::render::PcRenderContext::ApplyTextureStages(context, flags);
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 100; ++i)
        vur::render::PcRenderContext::ApplyTextureStages(context, flags);
    applyAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 100.0;
}
BENCHMARK(IdleApplyTextureStages);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double partition = reporter.Seconds("PartitionBones10000Triangles");
    const double copy = reporter.Seconds("CopyCorners10000Triangles");
    if (partition > 0 && copy > 0)
        std::printf(
            "Partitioning 10,000 triangles of 100 bones at a limit of 63 against copying their corners "
            "and converting the same streams: %.2f ms, %.2f ms, time ratio %.2f\n",
            partition * 1e3, copy * 1e3, partition / copy);
    if (const double idle = reporter.Seconds("IdleApplyTextureStages"); idle > 0)
        std::printf("Idle ApplyTextureStages (nothing dirty, the same draw flags): %.1f ns\n", idle * 1e9);
    if (applyAllocations >= 0)
        std::printf("Heap allocations per idle ApplyTextureStages: %.2f\n", applyAllocations);
    return 0;
}
