// The measured loop of the scene-build benchmarks: BuildSceneFrame of a kit's world at 1280x720 once per
// iteration, after two warm-up frames, with the heap allocations per frame counted once the frame's lists
// are warm. The last frame built stays in `frame` for the counters.
#pragma once

#include "HeapCount.h"
#include "render/SceneBuild.h"
#include "support/SceneKit.h"

#include <benchmark/benchmark.h>

namespace Karnwick::Bench {

inline void MeasureSceneBuild(benchmark::State& state, Karnwick::Testing::SceneKit& kit,
                              Engine::Render::SceneFrame& frame) {
    const auto step = [&] {
        frame.width = 1280;
        frame.height = 720;
        Engine::Render::BuildSceneFrame(&kit.World(), frame);
    };
    step();
    step();
    const std::uint64_t before = HeapAllocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(frame.items.data());
    }
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(HeapAllocations() - before) / static_cast<double>(state.iterations());
}

} // namespace Karnwick::Bench
