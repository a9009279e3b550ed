// The scene build with object shadows: BuildSceneFrame of a third-game world of 2,000 visible objects (a
// field of receiving floor tiles with a shadow-casting plate over every tenth) with "shadow_quality"
// medium, against the same build with shadows off, as a ratio (goal: below 2), and as a share of a
// 16.67 ms frame. Heap allocations per frame are counted once the lists are warm.
#include "SceneBuildSteps.h"
#include "TimeRatio.h"
#include "core/config/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace R = Engine::Render;

constexpr int TileCount = 2000;

struct BenchWorld {
    Karnwick::Testing::SceneKit kit{2};
    BenchWorld() {
        // 40 tiles a row, two units apart, from 10 units ahead; a plate a quarter unit over every tenth.
        for (int i = 0; i < TileCount; ++i) {
            const float x = static_cast<float>(i % 40) * 2.0f - 40.0f;
            const float y = -10.0f - static_cast<float>(i / 40) * 2.0f;
            kit.Floor({x, y, -2}, 1);
            if (i % 10 == 0)
                kit.ShadowBox({x, y, -1.6f}, {0.5f, 0.5f, 0.1f});
        }
    }
};

BenchWorld& World() {
    static BenchWorld* world = new BenchWorld; // kept to the end of the run
    return *world;
}

void Build(benchmark::State& state, std::int32_t shadowQuality) {
    Engine::Config::CurrentSettings().video.shadowQuality = shadowQuality;
    R::SceneFrame frame;
    Karnwick::Bench::MeasureSceneBuild(state, World().kit, frame);
    state.counters["maps"] = static_cast<double>(frame.shadowMaps.maps.size());
}

void BuildWithShadowMaps(benchmark::State& state) {
    Build(state, 1);
}
BENCHMARK(BuildWithShadowMaps)->Unit(benchmark::kMicrosecond);

// The reference: the same world's frame without its shadow part.
void BuildWithoutShadows(benchmark::State& state) {
    Build(state, 0);
}
BENCHMARK(BuildWithoutShadows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter({{"BuildSceneFrame of 2,000 tiles and 200 casters with shadow maps "
                                                  "against without shadows (goal: below 2)",
                                                  "BuildWithShadowMaps", "BuildWithoutShadows"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildWithShadowMaps");
    if (build > 0)
        std::printf("BuildSceneFrame with shadow maps: %.3f ms, %.2f%% of a 16.67 ms frame\n", build * 1e3,
                    build / (1.0 / 60.0) * 100.0);
    return 0;
}
