// The scene build: BuildSceneFrame of a world of 2,000 visible objects (cached quads, a tenth of them
// blended and drawn depth-sorted, a tenth drawn from the older lists and converted per frame) against
// copying the finished frame's lists, as a ratio, and as a share of a 16.67 ms frame. Heap allocations per
// frame are counted once the lists are warm (goal 0).
#include "SceneBuildSteps.h"
#include "TimeRatio.h"
#include "render/SceneBuild.h"
#include "support/SceneKit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

namespace R = Engine::Render;

constexpr int ObjectCount = 2000;

struct BenchWorld {
    Karnwick::Testing::SceneKit kit{1};
    BenchWorld() {
        for (int i = 0; i < ObjectCount; ++i) {
            const float x = static_cast<float>(i % 40) - 20.0f;
            const float y = -10.0f - static_cast<float>(i / 40);
            if (i % 10 == 3)
                kit.Blended(kit.Quad({x, y, 0}));
            else if (i % 10 == 7)
                kit.LegacyQuad({x, y, 0});
            else
                kit.Quad({x, y, 0});
        }
    }
};

BenchWorld& World() {
    static BenchWorld* world = new BenchWorld; // kept to the end of the run
    return *world;
}

void BuildFrame(benchmark::State& state) {
    R::SceneFrame frame;
    Karnwick::Bench::MeasureSceneBuild(state, World().kit, frame);
    state.counters["items"] = static_cast<double>(frame.items.size() + frame.opaqueItems.size());
}
BENCHMARK(BuildFrame)->Unit(benchmark::kMicrosecond);

// The reference: copying the lists of the same finished frame into a frame that has their room.
void CopyFrameLists(benchmark::State& state) {
    BenchWorld& bench = World();
    R::SceneFrame source;
    source.width = 1280;
    source.height = 720;
    R::BuildSceneFrame(&bench.kit.World(), source);
    R::SceneFrame target = source;
    for (auto _ : state) {
        target.opaqueItems = source.opaqueItems;
        target.items = source.items;
        target.materials = source.materials;
        target.vertices = source.vertices;
        target.indices = source.indices;
        target.geometries = source.geometries;
        benchmark::DoNotOptimize(target.items.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyFrameLists)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"BuildSceneFrame of 2,000 objects against copying the frame's lists", "BuildFrame", "CopyFrameLists"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildFrame");
    if (build > 0)
        std::printf("BuildSceneFrame of 2,000 objects: %.3f ms, %.2f%% of a 16.67 ms frame\n", build * 1e3,
                    build / (1.0 / 60.0) * 100.0);
    return 0;
}
