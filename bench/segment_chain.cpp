// Segment chains (third game): the worst step a section allows (4,096 length passes over 64 segments with
// the last six cast against the world each step), through the per-object entry, against the 16.67 ms
// fixed step; and the ribbon of a trail of 8,191 rings built for the renderers.
#include "TimeRatio.h"
#include "resources/GraphicObjects.h"
#include "support/CollisionBuilders.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/containers/WorldContainer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace S = Engine::World::SegmentChain;
using namespace Karnwick::Testing;

constexpr double StepSeconds = 1.0 / 60.0;
constexpr std::uint32_t Segments = 64;
constexpr std::uint32_t Rings = 8191;

SegmentChainSection Worst() {
    SegmentChainSection s;
    s.entries = SegmentEntries(Segments);
    s.iterations = S::MaxSolverIterations;
    return s;
}

void WorstStep(benchmark::State& state) {
    WorldBuilder world(2);
    SegmentChainKit kit(world, Worst(), {0.0f, 0.0f, 200.0f});
    vur::ziz::GameObject& floor = world.Object(ShownObject)
                                      .At(0.0f, 0.0f, 0.0f)
                                      .State(EnabledState)
                                      .Box({-50.0f, -50.0f, -1.0f}, {50.0f, 50.0f, 0.0f});
    GiveParts(floor, {&BoxPart({-50.0f, -50.0f, -1.0f}, {50.0f, 50.0f, 0.0f})});
    world.World().AddObject(&floor, true);
    S::Controller& chain = kit.Chain();
    kit.Step();
    chain.mode = S::ModeFree;
    float swing = 0.0f;
    for (auto _ : state) {
        // The anchor swings so that every step moves the chain and the casts have length.
        swing = swing > 3.0f ? -3.0f : swing + 0.05f;
        kit.Owner().worldTransform.matrix.m[3][0] = swing;
        chain.state.collisions = 1;
        kit.Step();
        benchmark::DoNotOptimize(chain.segments.back().previous);
    }
}
BENCHMARK(WorstStep)->Unit(benchmark::kMicrosecond);

void RenderData(benchmark::State& state) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(9);
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    Engine::Resource::GraphicObject graphic;
    chain.trailWanted = 1;
    chain.trailRings = Rings;
    chain.EnsureTrail();
    chain.mode = S::ModeHold;
    chain.state.trailOn = 1;
    chain.graphic = &graphic;
    chain.UpdateTrail(false);
    S::TrailDrawRecord record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.BuildRenderData(record));
        benchmark::DoNotOptimize(record.indices.data());
    }
    chain.graphic = nullptr;
}
BENCHMARK(RenderData)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double step = reporter.Seconds("WorstStep");
    const double ribbon = reporter.Seconds("RenderData");
    std::printf("Segment chain worst step (%u passes, %u segments, six casts): %.1f us, %.4f of the 16.67 ms "
                "step\n",
                S::MaxSolverIterations, Segments, step * 1e6, step / StepSeconds);
    std::printf("Segment chain ribbon of %u rings: %.1f us per build\n", Rings, ribbon * 1e6);
    return 0;
}
