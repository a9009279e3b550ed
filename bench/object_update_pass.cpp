// The per-object update pass over 4,000 gathered objects in the first game: every object follows another
// through its parent-attachment record (a tree, leaders listed after their followers), every fifth object
// also follows the object before it, and every twentieth object is an animated owner whose three part
// objects are reached only through it. Prints the time per object, the share of the 16.67 ms step and the
// heap allocations per run after warm-up (which must be 0: the run's scratch comes from the shared pool);
// the time is the median of five repetitions.
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/StepPasses.h"
#include "support/ModifierRecords.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/containers/Containers.h"
#include "world/frame/KindStepTable.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using vur::ziz::GameObject;

constexpr int ObjectCount = 4000;

// The kind steps with one real link: a parent attachment names its leader by token.
Engine::World::Frame::KindStepTable BenchSteps() {
    Engine::World::Frame::KindStepTable steps;
    steps.attachmentInfoParent = [](const C::AttachmentInfo& p) {
        return Engine::World::Objects::SharedFromPointer(
            Engine::World::Objects::LiveFromToken(p.parentToken));
    };
    return steps;
}

struct Scene {
    Karnwick::Testing::WorldBuilder builder{0};
    std::vector<GameObject*> objects;

    Scene() {
        objects.reserve(ObjectCount);
        for (int i = 0; i < ObjectCount; ++i) {
            GameObject& o = builder.Object(0x2000 | ((i % 20 == 0) ? 0x2 : 0)).Enter().Get();
            o.state.active = 1;
            o.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
            objects.push_back(&o);
        }
        for (int i = 0; i < ObjectCount; ++i) {
            GameObject& o = *objects[i];
            auto& attachment = Karnwick::Testing::AttachPayload<C::AttachmentInfo>(o, 13);
            attachment.parentToken = Engine::World::Objects::TokenOf(objects[(i + 1 + i / 2) % ObjectCount]);
            if (i % 5 == 0 && i > 0)
                o.follow.token = Engine::World::Objects::TokenOf(objects[i - 1]);
            if (i % 20 == 0) {
                o.animation.partList.owner = &o;
                for (int k = 1; k <= 3; ++k) {
                    objects[i + k]->state.removed = 1;
                    o.animation.partList.parts.push_back(objects[i + k]);
                }
                o.childTransforms.assign(3, Engine::World::TransformValue::Identity());
            }
        }
    }
    ~Scene() {
        for (GameObject* o : objects)
            o->animation.partList = {};
    }
};

double& AllocationsPerRun() {
    static double count = -1;
    return count;
}
void ObjectUpdatePassRun(benchmark::State& state) {
    Scene scene;
    const auto steps = BenchSteps();
    Engine::World::Frame::ScopedKindSteps installed(steps);
    vur::ziz::WorldContainer* world = &scene.builder.World();
    const auto owner = Engine::World::Containers::SharedFromPointer(world);
    const std::uint32_t token = Engine::World::Containers::TokenOf(world);
    Engine::World::StepParameters step;
    step.delta = step.signedDelta = 1.0f / 60.0f;
    step.time = step.clockSeconds = 10.0f;
    const auto runOnce = [&] {
        Engine::Core::ObjectPass pass;
        pass.worlds.Add(token, owner);
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        Engine::World::ObjectUpdatePass::Run(pass, step);
        return Karnwick::Bench::HeapAllocations() - before;
    };
    runOnce(); // warm-up: the shared pool takes its blocks
    runOnce();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        allocations += runOnce();
        benchmark::ClobberMemory();
    }
    AllocationsPerRun() = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_run"] = AllocationsPerRun();
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * ObjectCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ObjectUpdatePassRun)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ns = reporter.Seconds("ObjectUpdatePassRun") * 1e9;
    std::printf("Per-object update pass, %d objects: %.1f ns per object, %.3f ms per run, %.2f %% of the "
                "16.67 ms step, %.3f heap allocations per run after warm-up\n",
                ObjectCount, ns / ObjectCount, ns / 1e6, ns / 1e6 / (1000.0 / 60.0) * 100.0,
                AllocationsPerRun());
    const double cpuNs = reporter.CpuSeconds("ObjectUpdatePassRun") * 1e9;
    std::printf("Per-object update pass, processor time: %.1f ns per object, %.2f %% of the 16.67 ms step\n",
                cpuNs / ObjectCount, cpuNs / 1e6 / (1000.0 / 60.0) * 100.0);
    return 0;
}
