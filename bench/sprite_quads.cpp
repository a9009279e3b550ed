// Particle sprite-sheet quads at 16,384 live particles (one full batch): building the 80-byte quads
// (BuildSpriteSheetQuads) and expanding them into a triangle mesh (ExpandSpriteSheetQuads), in
// microseconds per call and quads per millisecond, against memcpy of the same 80-byte records (goal: the
// quads written at least at a quarter of memcpy's bandwidth, ratio memcpy / build at most 4), with the heap
// allocations per frame (0: the buffer and the mesh keep their room).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/particles/Particle.h"
#include "fx/particles/ParticlePool.h"
#include "render/nodes/SpriteSheetQuads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Engine::FX;

// The scene's second system draws Quads - PoolSize particles in unsigned arithmetic, so the batch
// must not be smaller than the pool.
constexpr std::size_t Quads = SpriteBatchQuads;
constexpr float CameraAxes[2][3] = {{1, 0, 0}, {0, 1, 0}};

// The whole pool alive in varied states, drawn by two systems (15,360 + 1,024 = one full batch).
struct Scene {
    SpriteSheetEffect effect;
    std::vector<SpriteSheetSystem> systems;
    Scene() {
        effect.columns = 4;
        effect.rows = 4;
        effect.stretchX = effect.stretchY = 0.1f;
        // The flag names are bit positions, so each is shifted into a mask, and the shifts bind
        // before the OR.
        effect.flags.extended = 1u << SpriteFlags::Stretch | 1u << SpriteFlags::MixColour;
        effect.flags.primary = 1u << 5;
        // A fixed seed makes every run draw the same particles.
        std::uint32_t x = 1;
        for (std::size_t i = 0; i < P::PoolSize; ++i) {
            P::Particle& p = P::ParticlePool::Particles().records[i];
            // The defaults overwrite the whole record, so they must come before the fields set
            // below.
            p = P::SpawnDefaults();
            // Unsigned arithmetic wraps, which this generator relies on. The first value is 214013
            // + 2531011 = 2745024, which gives the first particle z = 0, velocity (1, -6, 1),
            // radius 1, frame 226 and phase 0.
            x = x * 214013u + 2531011u;
            p.position = {static_cast<float>(i % 100), static_cast<float>(i / 100), static_cast<float>(x & 7)};
            // The shift binds before the mask, so each part is four bits, 0 to 15, moved to the
            // range -8 to 7.
            p.velocity = {static_cast<float>(x >> 16 & 15) - 8.0f, static_cast<float>(x >> 20 & 15) - 8.0f, 1};
            p.drawSize = p.radius = 1.0f + static_cast<float>(x >> 24 & 3);
            p.rotation = x;
            p.spriteFrame = static_cast<std::uint8_t>(x >> 8);
            // The top four bits, 0 to 15, are reduced to a phase of 0, 1 or 2.
            p.phase = static_cast<std::uint8_t>(x >> 28) % 3;
            p.phaseTimeLeft = 0.5f;
            p.phaseRate = 1.0f;
        }
        systems.push_back({true, static_cast<std::uint16_t>(P::PoolSize), 0});
        systems.push_back({true, static_cast<std::uint16_t>(Quads - P::PoolSize), 0});
    }
};

// Building the scene also fills the shared particle pool, so the pool is ready only after the
// first call. Build comes through here, which puts that work in its callers' untimed first build.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Build(ParticleQuadBuffer& buffer) {
    const Scene& s = TheScene();
    BuildSpriteSheetQuads(s.effect, s.systems, CameraAxes, 0x00102030, 0x00FF8040, true, buffer);
}

void BuildQuads(benchmark::State& state) {
    ParticleQuadBuffer buffer;
    // This first build creates the scene and gives the buffer its room, so the loop times only
    // refilling it.
    Build(buffer);
    for (auto _ : state) {
        Build(buffer);
        // Exposing the pointer and then clobbering memory makes the compiler treat the quads as
        // read, so it cannot drop the writes.
        benchmark::DoNotOptimize(buffer.quads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Quads));
}
BENCHMARK(BuildQuads)->Unit(benchmark::kMicrosecond);

void ExpandQuads(benchmark::State& state) {
    ParticleQuadBuffer buffer;
    Build(buffer);
    vur::ziz::NodeGeometry mesh;
    // The mesh gets its room here. The quads are not rebuilt in the loop, so only the expansion is
    // timed.
    ExpandSpriteSheetQuads(buffer, 0, mesh);
    for (auto _ : state) {
        ExpandSpriteSheetQuads(buffer, 0, mesh);
        benchmark::DoNotOptimize(mesh.positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Quads));
}
BENCHMARK(ExpandQuads)->Unit(benchmark::kMicrosecond);

// The reference: the same 80-byte records copied with memcpy.
void CopyQuads(benchmark::State& state) {
    ParticleQuadBuffer buffer;
    Build(buffer);
    // Value-initialising the target writes all its memory once, so the copy is not charged for
    // first touching it.
    std::vector<ParticleQuad> target(buffer.quads.size());
    for (auto _ : state) {
        std::memcpy(target.data(), buffer.quads.data(), buffer.quads.size() * sizeof(ParticleQuad));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Quads));
}
BENCHMARK(CopyQuads)->Unit(benchmark::kMicrosecond);

// Uses its own buffer and mesh, warms them with one frame, then averages the heap count over 20
// more. It is called after the benchmarks, so it does not disturb their times.
double AllocationsPerFrame() {
    ParticleQuadBuffer buffer;
    vur::ziz::NodeGeometry mesh;
    Build(buffer);
    ExpandSpriteSheetQuads(buffer, 0, mesh);
    constexpr int Frames = 20;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < Frames; ++i) {
        Build(buffer);
        ExpandSpriteSheetQuads(buffer, 0, mesh);
    }
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Frames;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double build = seconds.Seconds("BuildQuads");
    const double expand = seconds.Seconds("ExpandQuads");
    const double copy = seconds.Seconds("CopyQuads");
    // Both times serve as divisors and must be above zero. Seconds times 1e3 are milliseconds: a
    // build of 40 us gives 16,384 / 0.04 = 409,600 quads per ms, and against a 20 us copy the
    // ratio is 2.00.
    if (build > 0.0 && copy > 0.0)
        std::printf("Sprite quads of %zu particles: build %.1f us (%.0f quads per ms), memcpy of the same %zu "
                    "bytes %.1f us; ratio build / memcpy %.2fx (goal at most 4x)\n",
                    Quads, build * 1e6, Quads / (build * 1e3), Quads * sizeof(ParticleQuad), copy * 1e6,
                    build / copy);
    if (expand > 0.0)
        std::printf("Expanding one batch of %zu quads: %.1f us (%.0f quads per ms)\n", Quads, expand * 1e6,
                    Quads / (expand * 1e3));
    std::printf("Heap allocations per frame (build and expand): %.0f\n", AllocationsPerFrame());
    return 0;
}
