// The frame's bone trails: SubmitTrails of 32 smooth one-bone trails (built, expanded and appended to the
// scene frame) against copying the strips they build, as a ratio, and as a share of a 16.67 ms frame.
// Heap allocations per frame are counted once the lists are warm (goal 0).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/Material.h"
#include "render/SceneTrails.h"
#include "render/scene/TrailPass.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace R = Engine::Render;
namespace C = Engine::World::Components;

constexpr std::size_t TrailCount = 32;
constexpr Engine::Math::Vec3 ViewVector{0.0f, 0.0f, 1.0f};

// The trails keep raw pointers to owner and material. Both are declared before trails, so they are
// destroyed after them.
struct BenchTrails {
    vur::ziz::GameObject owner;
    R::Material material;
    std::vector<std::unique_ptr<C::Trail>> trails;

    BenchTrails() {
        material.layers.resize(1);
        for (std::size_t t = 0; t < TrailCount; ++t) {
            auto trail = std::make_unique<C::Trail>();
            trail->owner = &owner;
            trail->smooth = 1;
            trail->bones = {{0, 1.0f}};
            C::TrailRing ring{};
            for (std::uint32_t s = 0; s < C::TrailSlots; ++s) {
                const float x = static_cast<float>(s) + static_cast<float>(t) * 0.1f;
                // Each ring slot holds two points one unit apart in y. Slots advance along x, and
                // trails are set apart in z with a small x shift: t = 2, s = 3 gives (3.2, 0, 2)
                // and (3.2, 1, 2).
                ring[s] = {{x, 0.0f, static_cast<float>(t)}, {x, 1.0f, static_cast<float>(t)}};
            }
            trail->rings = {ring};
            trail->valid = 1;
            trail->graphicObject = &material;
            trails.push_back(std::move(trail));
        }
    }
    // The body runs before the members are destroyed, so no trail still points at material, a
    // plain member here, when it is destroyed.
    ~BenchTrails() {
        for (auto& trail : trails)
            trail->graphicObject = nullptr;
    }
};

// Built on the first call and shared, so both benchmarks work on the same trails. Each calls it
// before its timed loop.
BenchTrails& Trails() {
    static BenchTrails trails;
    return trails;
}

// clear() keeps each vector's capacity, so a repeated frame of the same size can refill these
// lists without growing them.
void ResetFrame(R::SceneFrame& frame) {
    frame.vertices.clear();
    frame.indices.clear();
    frame.items.clear();
    frame.materials.clear();
}

void SubmitTrailsFrame(benchmark::State& state) {
    BenchTrails& bench = Trails();
    R::SceneFrame frame;
    // The trails are pushed again in every step before SubmitTrails, which is not handed them as
    // an argument.
    const auto step = [&] {
        ResetFrame(frame);
        for (const auto& trail : bench.trails)
            R::PushSceneTrail(trail.get());
        R::SubmitTrails(ViewVector, Engine::Math::Matrix4::Identity(), frame);
    };
    // One untimed step lets the lists grow before the heap count is read.
    step();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["items"] = static_cast<double>(frame.items.size());
    // An average over the whole loop: 5 allocations in 1000 iterations would show as 0.005.
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
        static_cast<double>(state.iterations());
}
BENCHMARK(SubmitTrailsFrame)->Unit(benchmark::kMicrosecond);

void CopyBuiltStrips(benchmark::State& state) {
    BenchTrails& bench = Trails();
    const C::TrailView view{ViewVector};
    std::vector<C::TrailGeometry> source;
    for (const auto& trail : bench.trails)
        C::BuildTrailGeometry(*trail, &view, source);
    // Starting as a full copy gives target its room, so the timed assignment can reuse it and
    // measures copying. The building into source is done before the loop.
    std::vector<C::TrailGeometry> target = source;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyBuiltStrips)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The last two strings must match the registered benchmark names, as must the name passed to
    // Seconds below.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"SubmitTrails of 32 smooth trails against copying their built strips", "SubmitTrailsFrame",
          "CopyBuiltStrips"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double submit = reporter.Seconds("SubmitTrailsFrame");
    // Seconds become milliseconds and a share of 1/60 s: 0.0001 s prints as 0.100 ms and 0.60%.
    if (submit > 0)
        std::printf("SubmitTrails of 32 smooth trails: %.3f ms, %.2f%% of a 16.67 ms frame\n", submit * 1e3,
                    submit / (1.0 / 60.0) * 100.0);
    return 0;
}
