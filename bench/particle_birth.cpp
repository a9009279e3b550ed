// Particle birth: the packed-colour routines over 64 Ki colours against the per-channel float multiply
// they replace, and the initial state of a full pool of 15,360 particles from a rectangle, a sphere and
// mesh triangles, with the heap allocations of a full pool (0 expected).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/Colors.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Spawn.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Karnwick::Testing;

// Length of A, B, X and of each output buffer, so one index is valid in all of them; at four bytes
// an element, each array takes 256 KiB.
constexpr std::size_t ColorCount = 64 * 1024;

// Fills the array from a linear congruential generator whose 32-bit arithmetic wraps, so a seed
// gives the same colours on every run. Seed 1 gives 1 * 1664525 + 1013904223 = 1015568748 as the
// first colour, and each later one is computed from the one before.
std::vector<std::uint32_t> Colors(std::uint32_t seed) {
    std::vector<std::uint32_t> colors(ColorCount);
    for (std::uint32_t& c : colors) {
        seed = seed * 1664525u + 1013904223u;
        c = seed;
    }
    return colors;
}

// Factors cycle from 0 to 1 inclusive: index 0 gives 0, 48 gives 0.5, 96 gives 1 and 97 starts
// again at 0. Staying within that range matters to ScaleByFloats and BlendByFloats, whose channels
// must still fit a byte.
std::vector<float> Factors() {
    std::vector<float> factors(ColorCount);
    for (std::size_t i = 0; i < ColorCount; ++i)
        factors[i] = static_cast<float>(i % 97) / 96.0f;
    return factors;
}

// What the shifts replace: each byte as a float, multiplied, converted back.
std::uint32_t ScaleByFloats(std::uint32_t c, float x) {
    std::uint32_t out = 0;
    // Each product is truncated: a channel of 129 at 0.5 is 64.5 and is stored as 64. With x above
    // 1 a product could pass 255, and its high bits would be OR-ed into the next channel.
    for (int shift = 0; shift < 32; shift += 8)
        out |= static_cast<std::uint32_t>(static_cast<float>((c >> shift) & 0xFF) * x) << shift;
    return out;
}

std::uint32_t BlendByFloats(std::uint32_t a, std::uint32_t b, float x) {
    std::uint32_t out = 0;
    // The difference is taken in floats so that it may be negative: from 200 to 100 at 0.25 gives
    // 200 - 25 = 175. Unsigned arithmetic would wrap there.
    for (int shift = 0; shift < 32; shift += 8) {
        const float from = static_cast<float>((a >> shift) & 0xFF);
        const float to = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>(from + (to - from) * x) << shift;
    }
    return out;
}

// Filled once during static initialization, outside the timing. Both sides of a comparison read
// the same arrays, and the two seeds make A and B differ.
const std::vector<std::uint32_t> A = Colors(1);
const std::vector<std::uint32_t> B = Colors(2);
const std::vector<float> X = Factors();

// Taking the routine as a template parameter lets the compiler inline it into the loop, so the
// time is that of the colour arithmetic and not of an indirect call.
template <class F> void OverColors(benchmark::State& state, F f) {
    std::vector<std::uint32_t> out(ColorCount);
    for (auto _ : state) {
        for (std::size_t i = 0; i < ColorCount; ++i)
            out[i] = f(i);
        // Together these two calls make the compiler treat the buffer as read; without them it
        // could drop the stores and the arithmetic behind them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ColorCount));
}

// The benchmark has the same name as the engine routine, so the call inside must stay qualified
// with Engine::FX.
void ScaleColor(benchmark::State& state) {
    OverColors(state, [](std::size_t i) { return Engine::FX::ScaleColor(A[i], X[i]); });
}
void ScaleFloat(benchmark::State& state) {
    OverColors(state, [](std::size_t i) { return ScaleByFloats(A[i], X[i]); });
}
void BlendColor(benchmark::State& state) {
    OverColors(state, [](std::size_t i) { return Engine::FX::BlendColor(A[i], B[i], X[i]); });
}
void BlendFloat(benchmark::State& state) {
    OverColors(state, [](std::size_t i) { return BlendByFloats(A[i], B[i], X[i]); });
}
// The registered names are looked up as strings in main, so renaming a function means changing
// them there too.
BENCHMARK(ScaleColor);
BENCHMARK(ScaleFloat);
BENCHMARK(BlendColor);
BENCHMARK(BlendFloat);

// Stays at -1 when InitializeFullPool does not run, for example because a filter left it out.
double Allocations = -1.0;

// A third of the pool each from a rectangle, a sphere and mesh triangles, with colours, rotations and
// random phases.
void InitializeFullPool(benchmark::State& state) {
    WorldBuilder world{1};
    vur::ziz::GameObject& source = world.Object().At(1, 2, 3).Get();
    MeshKit mesh = MeshKit::Quad(2.0f);
    const P::EmissionContext meshContext = mesh.ContextFor(source);
    const P::EmissionContext plain;
    const std::uint32_t primary = 1u << 12 | 1u << 28;
    const std::uint32_t extended = 1u << 20 | 1u << 21;
    // The order matters: the loop below picks an entry with i % 3 and gives the mesh context to
    // index 2 only, so the mesh entry has to stay last.
    const P::SpawnContext kinds[3] = {
        SpawnContextBuilder{1}
            .Shape(1, 2, 3)
            .Speed(2, 1, 3, 0.5f, 0.5f)
            .Sizes(0.1f, 0.3f, 0.1f, 0.2f)
            .Timing({0.1f, 0.2f, 1, 2, 0.5f, 1})
            .Rotation(0, 0, 6, -1, 1)
            .Rotation(1, 0, 1, 0, 1)
            .Rotation(2, 0, 1, 0, 1)
            .Colors({1, 2, 3, 4}, {5, 6, 7, 8})
            .Flags(primary, extended)
            .Build(),
        SpawnContextBuilder{1}
            .Shape(4, 2)
            .Speed(3, 1, 3)
            .Sizes(0.1f, 0.3f, 0.1f, 0.2f)
            .Timing({0, 0, 1, 2, 0.5f, 1})
            .Flags(primary, extended)
            .Build(),
        SpawnContextBuilder{1}
            .Shape(6, 0)
            .Speed(4, 0.1f, 0.2f, 0.1f, 0.2f)
            .Sizes(0.1f, 0.3f, 0.1f, 0.2f)
            .Timing({0, 0, 1, 2, 0.5f, 1})
            .Flags(primary, extended, true)
            .Build(),
    };
    // Allocated before the loop, so these arrays add nothing to the heap count; particle i uses
    // entry i of both.
    std::vector<P::RotationEntry> rotations(P::PoolSize);
    std::vector<P::ColorEntry> colors(P::PoolSize);
    P::ParticleArray& pool = P::ParticlePool::Particles();
    P::EmitterFrame frame;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        for (std::uint32_t i = 0; i < P::PoolSize; ++i) {
            // The three kinds alternate from record to record, 15,360 / 3 = 5,120 of each.
            const int kind = static_cast<int>(i % 3);
            P::Particle& p = pool.records[i];
            // The record still holds the previous iteration's particle, so it is reset before
            // being initialized again.
            p = P::SpawnDefaults();
            P::InitializeParticle(kind == 2 ? meshContext : plain, p, &rotations[i], &colors[i], frame,
                                  kinds[kind], {}, true);
        }
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::ClobberMemory();
    }
    // The average over this run's iterations. The library may call the function several times
    // while it settles the iteration count, and the last call's value is the one main prints.
    Allocations = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_pool"] = Allocations;
    state.SetItemsProcessed(state.iterations() * P::PoolSize);
}
BENCHMARK(InitializeFullPool)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"ScaleColor over 64 Ki colours against per-channel floats", "ScaleColor", "ScaleFloat"},
         {"BlendColor over 64 Ki colours against per-channel floats", "BlendColor", "BlendFloat"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("InitializeParticle: %.0f particles per millisecond, %.1f heap allocations per full pool\n",
                reporter.PerMillisecond("InitializeFullPool", P::PoolSize), Allocations);
    return 0;
}
