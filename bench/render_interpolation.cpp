// Capturing the render snapshots around a fixed step (BeginStep then EndStep) over 5,000 objects with 50
// bones each, against copying the same world and bone transforms twice; prints the time ratio, the share
// of the 16.67 ms step the capture takes and the heap allocations per step, which must be 0 once the
// snapshots have grown to their size.
#include "TimeRatio.h"
#include "core/Clock.h"
#include "render/Interpolation.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include "HeapCount.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

using Engine::World::TransformValue;
using vur::ziz::GameObject;

constexpr int Objects = 5000;
constexpr int Bones = 50;

// Each benchmark builds its own Scene before its timed loop, so creating the objects is not
// measured and movement from one run does not carry into the next.
struct Scene {
    Karnwick::Testing::WorldBuilder builder;
    std::vector<GameObject*> objects;

    Scene() {
        objects.reserve(Objects);
        for (int i = 0; i < Objects; ++i) {
            GameObject& object =
                builder.Object(vur::ziz::ObjectFlags::Children).At(static_cast<float>(i), 0, 0).Get();
            // The count and the array are set to the same 50 bones.
            object.childTransformCount = Bones;
            object.childTransforms.assign(Bones, TransformValue::Identity());
            objects.push_back(&object);
        }
    }
};

// Written by CaptureStep and read by main after the run. The library may call the function several
// times with different iteration counts, and each call overwrites the value, so the last one is
// printed.
double allocationsPerStep = 0.0;

void CaptureStep(benchmark::State& state) {
    // A reference to the shared clock's counter. No game loop runs here, so the benchmark advances
    // it by hand before each BeginStep.
    Scene scene;
    auto& steps = Engine::Core::Clock::Data().totalSteps;
    // Warm: the snapshots' bone arrays reach their size.
    for (int i = 0; i < 2; ++i) {
        ++steps;
        Engine::Render::Interpolation::BeginStep(false);
        Engine::Render::Interpolation::EndStep();
    }
    // Read after the warm-up, so the growth of the snapshots is left out of the count.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        ++steps;
        Engine::Render::Interpolation::BeginStep(false);
        // The objects move between the two calls, as they would in a step, so the start and end
        // transforms differ. CopyTransforms makes the same change between its copies, which puts
        // this cost on both sides of the ratio.
        for (GameObject* object : scene.objects)
            object->worldTransform.matrix.m[3][1] += 0.01f;
        Engine::Render::Interpolation::EndStep();
        benchmark::ClobberMemory();
    }
    // An average over the loop: 3 allocations in 300 steps would show as 0.01, so a value above 0
    // can also come from a rare allocation.
    allocationsPerStep = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                         static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = allocationsPerStep;
}
BENCHMARK(CaptureStep)->Unit(benchmark::kMillisecond);

void CopyTransforms(benchmark::State& state) {
    Scene scene;
    // One world transform and 50 bones per object give 5,000 * 51 = 255,000 entries. Both arrays
    // are sized before timing, so the loop only copies.
    std::vector<TransformValue> previous(static_cast<std::size_t>(Objects) * (Bones + 1));
    std::vector<TransformValue> current(previous.size());
    for (auto _ : state) {
        for (std::vector<TransformValue>* target : {&previous, &current}) {
            std::size_t at = 0;
            for (GameObject* object : scene.objects) {
                (*target)[at++] = object->worldTransform;
                for (const TransformValue& bone : object->childTransforms)
                    (*target)[at++] = bone;
            }
            // Only after the first copy, so previous holds the old positions and current the moved
            // ones.
            if (target == &previous)
                for (GameObject* object : scene.objects)
                    object->worldTransform.matrix.m[3][1] += 0.01f;
        }
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyTransforms)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The two names must match the registered benchmark functions, or the reporter has no times to
    // compare.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Snapshot capture of 5,000 objects with 50 bones", "CaptureStep", "CopyTransforms"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Multiplying by 60 divides by the step length: 0.0005 s gives 0.500 ms and 3.0% of the step.
    const double seconds = reporter.Seconds("CaptureStep");
    std::printf("Snapshot capture per step: %.3f ms, %.1f%% of the 16.67 ms step\n", seconds * 1e3,
                seconds * 60.0 * 100.0);
    std::printf("Snapshot capture: %.3f heap allocations per step\n", allocationsPerStep);
    return 0;
}
