// Generated geometry on Direct3D 9: the layered draw of a 2,000-triangle geometry with three material
// layers (time per draw, the heap allocations of a draw), and the screen-space triangle draw of 10,000
// triangles against a memcpy of the vertex bytes it builds (28 bytes an index; time ratio printed).
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/generated/ScreenPrimitives.h"
#include "support/GeneratedGeometryBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::GeneratedGeometry;
using Karnwick::Testing::GeneratedLayer;

// Builds each geometry once, draws it once untimed, times the same draw in the benchmark loop and
// then counts heap allocations over ten further draws. The two draw benchmarks leave their
// allocation averages in file-level variables, which main prints after RunBenchmarks returns. Both
// need the shared renderer context and skip when it is null; the memcpy reference does without it.
// The names main looks up must match the registered function names.
constexpr std::uint32_t LayeredTriangles = 2000;
constexpr std::uint32_t ScreenTriangleCount = 10000;

// -1 stands for not measured: a skipped or unselected benchmark leaves it, and main then drops the
// allocation line. Zero is a real result and is printed, hence the >= 0 tests.
double layeredAllocations = -1;
double screenAllocations = -1;

void LayeredGeometry2000(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    GeneratedGeometry g = GeneratedGeometry::Fan(LayeredTriangles);
    Engine::Render::Material& material =
        g.AddMaterial({GeneratedLayer(0x4), GeneratedLayer(0x10004), GeneratedLayer(0x8000 | 0x10004)});
    const Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    LayeredGeometryDraw draw = g.Submission(&material, 0, 0);
    // The draw holds only the address, so camera has to live for as long as draw is used.
    draw.camera = &camera;
    draw.fov = 1.5707964f;
    // An untimed first draw, so that work done only on first use falls neither in the timed loop
    // nor in the allocation count.
    DrawLayeredGeometry(context, draw);
    for (auto _ : state)
        DrawLayeredGeometry(context, draw);
    // Counted outside the timed loop and averaged: 5 allocations over the ten draws give 0.50.
    // Google Benchmark may call this function several times while it settles the iteration count;
    // the last call's figure stays.
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        DrawLayeredGeometry(context, draw);
    layeredAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
}
BENCHMARK(LayeredGeometry2000)->Unit(benchmark::kMicrosecond);

// 10,000 small triangles over the screen (a pixel or two each), drawn untextured in pixels.
GeneratedGeometry SmallTriangles() {
    GeneratedGeometry g;
    for (std::uint32_t t = 0; t < ScreenTriangleCount; ++t) {
        // 400 triangles to a row at a pitch of 3 pixels, with legs of 2, so neighbours do not
        // overlap. The 10,000 fill 25 rows, reaching x = 1199 and y = 74; triangle 401 starts at
        // (3, 3).
        const float x = static_cast<float>(t % 400) * 3.0f;
        const float y = static_cast<float>(t / 400) * 3.0f;
        g.positions.insert(g.positions.end(), {x, y, 0.0f, x + 2.0f, y, 0.0f, x, y + 2.0f, 0.0f});
        g.uvs.insert(g.uvs.end(), {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
        // Triangles share no vertices. The highest index, 3 * 9999 + 2 = 29,999, fits 16 bits, so
        // the mask changes nothing here; above 21,845 triangles the indices would wrap round to
        // earlier vertices.
        for (std::uint32_t k = 0; k < 3; ++k)
            g.indices.push_back(static_cast<std::uint16_t>((3 * t + k) & 0xFFFF));
    }
    return g;
}


void ScreenTriangles10000(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    const GeneratedGeometry g = SmallTriangles();
    ScreenTriangles t = g.Screen();
    t.colour = 0xFF3060C0u;
    DrawScreenTriangles(context, t);
    for (auto _ : state)
        DrawScreenTriangles(context, t);
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        DrawScreenTriangles(context, t);
    screenAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
}
BENCHMARK(ScreenTriangles10000)->Unit(benchmark::kMicrosecond);

// The reference: a copy of the 30,000 vertices' bytes.
void CopyScreenVertexBytes(benchmark::State& state) {
    std::vector<ScreenVertex> source(3 * ScreenTriangleCount), target(3 * ScreenTriangleCount);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(ScreenVertex));
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy as
        // a dead store.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyScreenVertexBytes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double layered = reporter.Seconds("LayeredGeometry2000");
    const double screen = reporter.Seconds("ScreenTriangles10000");
    const double copy = reporter.Seconds("CopyScreenVertexBytes");
    if (layered > 0)
        std::printf("Layered draw of a 2,000-triangle, three-layer geometry: %.1f us a draw\n", layered * 1e6);
    if (layeredAllocations >= 0)
        std::printf("Heap allocations per layered draw: %.2f\n", layeredAllocations);
    // Testing both times also keeps zero out of the division. The 840,000 is literal text, 30,000
    // vertices of 28 bytes, and has to follow any change to ScreenTriangleCount or ScreenVertex.
    if (screen > 0 && copy > 0)
        std::printf("Screen triangles, 10,000: %.1f us against a memcpy of their 840,000 vertex bytes in %.1f us, "
                    "time ratio %.1f\n",
                    screen * 1e6, copy * 1e6, screen / copy);
    if (screenAllocations >= 0)
        std::printf("Heap allocations per screen-triangle draw: %.2f\n", screenAllocations);
    return 0;
}
