// Wave deformation and bone trails. Waving 100,000 vertices with the engine's polynomial sine against
// the same loop with the C library's sinf (the time ratio and the largest difference between the two
// results are printed), and one step of 32 smooth trails of 8 bones each: sampling plus draw items.
#include "TimeRatio.h"
#include "core/math/FastTrig.h"
#include "support/TetherFixtures.h"
#include "support/WaveTrailKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/trails/Trail.h"
#include "world/components/wave/WaveDeformation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

namespace C = Engine::World::Components;
namespace W = Engine::FX::WaveDeformation;
using namespace Karnwick::Testing;

// Times two versions of one wave deformation and, apart from them, a step of bone trails. Both
// sine loops take their vertices from Source and their parameters from Wave, and restore the
// vertices before each pass, so they differ in the deformation loop alone. LargestDifference runs
// both versions once more on that input and compares the results. main runs the benchmarks first
// and prints the difference after them.
constexpr std::uint32_t Vertices = 100000;
constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;

W::Deformer Wave() {
    W::Deformer d;
    d.axisMode = 1;
    d.frequency = 0.7f;
    d.amplitude = 0.25f;
    d.phase = 1.1f;
    return d;
}

// Packs x, y, z per vertex in rows of 1,000 along x, 100 rows deep in z, all at y = 0. Vertex 2500
// gets x = 500 * 0.37 - 180 = 5 and z = 2 * 0.37 = 0.74.
std::vector<float> Source() {
    std::vector<float> p(static_cast<std::size_t>(Vertices) * 3);
    for (std::uint32_t v = 0; v < Vertices; ++v) {
        p[3 * v] = static_cast<float>(v % 1000) * 0.37f - 180.0f;
        p[3 * v + 1] = 0.0f;
        p[3 * v + 2] = static_cast<float>(v / 1000) * 0.37f;
    }
    return p;
}

// The engine's loop written with the C library's sine.
void ApplyWithLibm(const W::Deformer& d, std::vector<float>& p) {
    for (std::uint32_t v = 0; v < Vertices; ++v) {
        float* q = &p[3 * static_cast<std::size_t>(v)];
        // The angle depends on x alone, and x is not written here. At x = 5 it is 5 * 0.7 + 1.1 =
        // 4.6 radians.
        const float g = q[0] * d.frequency + d.phase;
        q[1] += std::sin(g) * d.amplitude;
        // A quarter turn ahead of y, so the offset in y and z lies on a circle of radius 0.25.
        q[2] += std::sin(g + HalfPi) * d.amplitude;
    }
}

void WaveFastSin(benchmark::State& state) {
    const std::vector<float> source = Source();
    std::vector<float> p = source;
    const W::Deformer d = Wave();
    for (auto _ : state) {
        // The deformation adds to the vertices, so without this copy the offsets would pile up
        // from one iteration to the next. The copy is timed in both benchmarks, which draws their
        // ratio a little towards 1.
        std::copy(source.begin(), source.end(), p.begin());
        W::Apply(d, nullptr, 0, Vertices, p);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(WaveFastSin)->Unit(benchmark::kMicrosecond);

void WaveLibmSin(benchmark::State& state) {
    const std::vector<float> source = Source();
    std::vector<float> p = source;
    const W::Deformer d = Wave();
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), p.begin());
        ApplyWithLibm(d, p);
        benchmark::DoNotOptimize(p.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Vertices);
}
BENCHMARK(WaveLibmSin)->Unit(benchmark::kMicrosecond);

void SmoothTrailsStep(benchmark::State& state) {
    WorldBuilder world{1};
    std::vector<C::Trail*> trails;
    std::vector<vur::ziz::GameObject*> owners;
    for (int n = 0; n < 32; ++n) {
        vur::ziz::GameObject& o = world.Object().At(static_cast<float>(n), 0, 0).Get();
        GiveBones(o,
                  {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}});
        C::Modifier& m = AddKindModifier(o, C::TrailKind);
        C::Trail* trail = C::PayloadAs<C::Trail>(m);
        // The indices 0 to 7 stand for the eight bones given above, so the two must change
        // together.
        for (std::int32_t b = 0; b < 8; ++b)
            trail->bones.push_back({b, 0.5f});
        trail->smooth = 1;
        trail->mode = 3;
        // trails and owners are filled in step: index n in one belongs to index n in the other.
        trails.push_back(trail);
        owners.push_back(&o);
    }
    const C::TrailView view{{0, 0, 1}};
    std::vector<C::TrailGeometry> items;
    double t = 0.0;
    for (auto _ : state) {
        // Simulated time moves by a fixed 1/60 s, however long the iteration really takes.
        t += 1.0 / 60.0;
        items.clear();
        for (std::size_t n = 0; n < owners.size(); ++n) {
            // Keeps the owners changing between samples, each n radians apart in phase. One cycle
            // takes about 2.09 s, or 126 steps.
            owners[n]->worldTransform.matrix.m[3][1] = static_cast<float>(std::sin(t * 3.0 + n));
            C::UpdateTrails(owners[n], 1.0 / 60.0, t, false);
            C::BuildTrailGeometry(*trails[n], &view, items);
        }
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(SmoothTrailsStep)->Unit(benchmark::kMicrosecond);

float LargestDifference() {
    std::vector<float> fast = Source();
    std::vector<float> reference = fast;
    W::Apply(Wave(), nullptr, 0, Vertices, fast);
    ApplyWithLibm(Wave(), reference);
    float largest = 0.0f;
    for (std::size_t i = 0; i < fast.size(); ++i)
        largest = std::max(largest, std::fabs(fast[i] - reference[i]));
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    // The names must match the registered benchmarks. The result is held back so that the
    // difference is printed whatever the run returned.
    const int result = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"wave over 100,000 vertices, polynomial sine against sinf", "WaveFastSin", "WaveLibmSin"}});
    std::printf("wave over 100,000 vertices: largest difference from sinf %.3g (amplitude 0.25)\n",
                static_cast<double>(LargestDifference()));
    return result;
}
