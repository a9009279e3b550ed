// The wave step of sixteen active 64 x 64 patches, against a plain 4-neighbour stencil over the same
// heights.
#include "TimeRatio.h"
#include "support/ModifierChainWriter.h"
#include "support/WaterFixtures.h"
#include "world/components/water/Water.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace Water = Engine::FX::Water;

struct Scene {
    // Declared before surface, so it is destroyed after it; the geometry passed to BuildSurface
    // points into this mesh's arrays.
    std::unique_ptr<Engine::Resource::MeshRecord> mesh = Karnwick::Testing::GridMesh(5, 5, 21.4f, 21.4f);
    Water::Surface surface;

    Scene() {
        const auto bytes = Karnwick::Testing::ModifierSections::WaterSurface(3, /*ripple=*/true);
        const std::uint8_t* at = bytes.data();
        // Fills the surface's settings from the section bytes, so it must come before
        // BuildSurface, which works on that same surface.
        Water::ReadSection(surface, at, bytes.data() + bytes.size());
        Water::GridGeometry g;
        g.vertexCount = static_cast<std::uint32_t>(mesh->vertexCount);
        g.positions = mesh->positions.data();
        g.positionFloats = mesh->positions.size();
        g.identity = mesh.get();
        Water::BuildSurface(surface, g);
        // A fixed seed, so that each run of the program starts from the same random sequence.
        Water::SeedRandom(1);
        // Wake every patch with a ripple so that none is skipped.
        for (auto& p : surface.patches) {
            // Clears the idle counter and raises the middle point: in a 64 x 64 patch that is
            // H(32, 32).
            p->quiet = 0;
            p->H(p->M / 2, p->N / 2) = 0.5f;
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// Steps the one shared scene, so every pass continues from the heights the last one left, and
// PlainStencil in turn goes on from there.
void SimulateGrid(benchmark::State& state) {
    Scene& scene = TheScene();
    const Engine::World::TransformValue owner;
    for (auto _ : state) {
        Water::SimulateGrid(scene.surface, 1.0f / 30.0f, owner, nullptr, false);
        benchmark::DoNotOptimize(scene.surface.patches[0]->heights.data());
    }
    state.counters["patches"] = static_cast<double>(scene.surface.patches.size());
    state.counters["N"] = scene.surface.patches[0]->N;
}
BENCHMARK(SimulateGrid);

void PlainStencil(benchmark::State& state) {
    Scene& scene = TheScene();
    const float rate = 1.0f / 30.0f * 3.5f;
    // One buffer serves all patches in turn, so M * N of a patch must not exceed MaxGridPoints.
    std::vector<float> sum(Water::MaxGridPoints);
    for (auto _ : state) {
        for (auto& p : scene.surface.patches) {
            const std::uint32_t N = p->N, M = p->M;
            float* h = p->heights.data();
            float* v = p->velocities.data();
            // The border is left out, so all four neighbours exist: with N = 64 the first point is
            // i = 65, with neighbours 64, 66, 1 and 129. Writing r + 1 < M avoids the wrap-around
            // of M - 1 at zero.
            for (std::uint32_t r = 1; r + 1 < M; ++r)
                for (std::uint32_t c = 1; c + 1 < N; ++c) {
                    const std::uint32_t i = r * N + c;
                    sum[i] = h[i - 1] + h[i + 1] + h[i - N] + h[i + N] - 4.0f * h[i];
                }
            // A second pass, so that every sum comes from the old heights; in a single pass, later
            // points would see neighbours that had already moved.
            for (std::uint32_t r = 1; r + 1 < M; ++r)
                for (std::uint32_t c = 1; c + 1 < N; ++c) {
                    const std::uint32_t i = r * N + c;
                    // The velocity is updated first and the height uses the new value. For a lone
                    // 0.5 at rest among zeros, the sum is -2, v becomes about -0.2195 and h about
                    // 0.4744.
                    v[i] = (v[i] + rate * sum[i]) * 0.9409f;
                    h[i] += rate * v[i];
                }
        }
        benchmark::DoNotOptimize(sum.data());
    }
}
BENCHMARK(PlainStencil);

} // namespace

int main(int argc, char** argv) {
    // Neither benchmark takes arguments, so the names have no suffix.
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"Wave step, sixteen active 64 x 64 patches", "SimulateGrid", "PlainStencil"}});
}
