// One world step's passes over a world of 4,000 objects: scripted objects in the AI list, dynamic bodies
// under gravity and drag, and drawn attached children listed before their parents. Each iteration runs the
// per-world update and the per-object pass as the world step does, with the step's scratch arena; prints
// the time of one step (the median of five repetitions) as a share of the 16.67 ms fixed step and the heap
// allocations per step, which must stay 0 once the scratch pool holds its blocks.
#include "ai/code/Model.h"
#include "ai/instances/Instance.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "core/StepPasses.h"
#include "app/GameTick.h"
#include "support/WorldBuilder.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldSession.h"
#include "world/dynamics/Dynamics.h"
#include "world/frame/ObjectUpdatePass.h"
#include "world/frame/StepParameters.h"
#include "world/objects/DynamicsState.h"

#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace F = Engine::World::Dynamics::Flags;
namespace Flags = vur::ziz::ObjectFlags;
using vur::ziz::GameObject;

// Builds a mixed world and times a step over it in two ways: WorldStep calls the update passes
// directly through Step, while WholeWorldStep registers the world in the session and calls
// StepWorld. Each builds its own Scene, sets the same clock values and runs eight untimed steps
// before it counts allocations. The allocation figures reach main through Measured, and the times
// through the reporter.
constexpr int ObjectCount = 4000;
// The base of the printed percentages: a step of 2 ms shows as 12 %.
constexpr double StepMillis = 1000.0 / 60.0;

struct Scene {
    Karnwick::Testing::WorldBuilder builder;
    Engine::AI::Model model;
    // The scene owns the instances and the objects hold plain pointers to them. Growth of the
    // vector moves the owning pointers, not the instances, so those addresses stay valid.
    std::vector<std::unique_ptr<Engine::AI::Instance>> instances;

    GameObject& Scripted(float x) {
        instances.push_back(Engine::AI::NewInstance());
        instances.back()->model = &model;
        GameObject& o = builder.Object(Flags::Scripted | Flags::Behaviour).At(x, 0.0f, 0.0f).Enter();
        o.aiInstance = instances.back().get();
        o.animation.aiEnabled = 1;
        o.state.active = 1;
        return o;
    }

    GameObject& Dynamic(float x) {
        GameObject& o = builder.Object(Flags::Hierarchy | Flags::Dynamics).At(x, 0.0f, 10.0f).Enter();
        o.state.active = 1;
        // Comes before the gravity and drag lines, which write through dynamics and its forces
        // block.
        o.SetDynamicsFlags(0x80000000 | F::ForcesBlock);
        o.dynamics->forces->gravity = {0.0f, 0.0f, -9.8f};
        o.dynamics->forces->drag = {0.3f, 0.0f, 0.0f};
        return o;
    }

    Scene() {
        model.prepared = 1;
        int made = 0;
        // Three values of i make four objects: a scripted one, a dynamic one, and a child with its
        // scripted parent. 1,000 such rounds give exactly 4,000: 2,000 scripted, 1,000 dynamic and
        // 1,000 children. A count such as 4,003 would end at 4,004, since the last case adds two.
        for (int i = 0; made < ObjectCount; ++i) {
            const float x = static_cast<float>(i) * 2.0f;
            switch (i % 3) {
            case 0:
                Scripted(x);
                ++made;
                break;
            case 1:
                Dynamic(x);
                ++made;
                break;
            default: { // an attached child entered before its scripted parent
                GameObject& child = builder.Object().At(x, 0.0f, 1.0f).Enter();
                GameObject& parent = Scripted(x);
                // Set before the attachedList entry below, which is given the flag word.
                child.flagWord |= Flags::Attached;
                child.hierarchyFlag = 1;
                child.parent = child.attachParent = &parent;
                child.state.active = 1;
                child.localTransform = Engine::World::TransformValue::Identity();
                builder.World().attachedList.push_back({&child, child.flagWord});
                // Drawn: the view state and the effects pass see it.
                child.flagWord |= Flags::Visual;
                builder.World().ListForDrawing(&child);
                made += 2;
                break;
            }
            }
        }
    }
    // Members are destroyed in reverse order, so the instances and the model go before the
    // builder. Clearing the pointers first leaves the listed objects with no link to a freed
    // instance while the builder is torn down.
    ~Scene() {
        for (const vur::ziz::ObjectEntry& entry : builder.World().objects)
            if (entry.IsValid())
                entry.object->aiInstance = nullptr;
    }
};

// Kept outside the benchmarks so that main can print the figures after they return. Each
// repetition overwrites its figure, so the last one is printed, while the times are medians. A
// benchmark that was filtered out leaves 0.
struct Figures {
    double allocationsPerStep = 0.0;
    double allocationsPerWholeStep = 0.0;
} Measured;

void Step(vur::ziz::WorldContainer& world, const std::shared_ptr<vur::ziz::WorldContainer>& owner,
          const Engine::World::StepParameters& step) {
    // Declared before the object pass, which holds a pointer to its arena, and therefore destroyed
    // after it. Both passes draw on this one arena, and a new scratch is made for each step.
    Engine::Core::StepScratch scratch;
    Engine::Core::ObjectPass objects(&scratch.Arena());
    Engine::World::UpdateWorld(world, scratch.Arena());
    objects.worlds.Add(Engine::World::Containers::TokenOf(&world), owner);
    Engine::World::ObjectUpdatePass::Run(objects, step);
}

void WorldStep(benchmark::State& state) {
    // The clock and the time scale outlive this function, so both benchmarks set them and neither
    // depends on which ran first.
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    Engine::Core::App().timeScale = 1.0f;
    Scene scene;
    vur::ziz::WorldContainer& world = scene.builder.World();
    // Fetched once, outside the timed loop, and handed to each step.
    const std::shared_ptr<vur::ziz::WorldContainer> owner =
        Engine::World::Containers::SharedFromPointer(&world);
    Engine::World::StepParameters step;
    step.delta = step.signedDelta = 1.0f / 60.0f;
    // Lets the scratch pool gain its blocks before the count starts, so first-use allocations stay
    // out of the figure.
    for (int warm = 0; warm < 8; ++warm)
        Step(world, owner, step);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        Step(world, owner, step);
        benchmark::ClobberMemory();
    }
    // An average over the timed steps: 50 allocations in 200 iterations give 0.25, so a rare
    // allocation still shows.
    Measured.allocationsPerStep = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                  static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = Measured.allocationsPerStep;
    state.counters["objects"] = static_cast<double>(world.listedObjects.size());
}
BENCHMARK(WorldStep)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The whole world step of the program over the same world in an active session slot: the passes above
// and the effects, water, wind and render-node passes around them.
void WholeWorldStep(benchmark::State& state) {
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    Engine::Core::Clock::Data().gameFrameDelta = 1.0f / 60.0f;
    Engine::Core::App().timeScale = 1.0f;
    Scene scene;
    Engine::World::RegisterSessionSlot(&scene.builder.World());
    // Takes the slot just registered to be the last in the list.
    Engine::World::Session().slots.back().active = 1;
    for (int warm = 0; warm < 8; ++warm)
        Engine::Core::StepWorld(true, false);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        Engine::Core::StepWorld(true, false);
        benchmark::ClobberMemory();
    }
    Measured.allocationsPerWholeStep = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                       static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = Measured.allocationsPerWholeStep;
    // The scene dies when this function returns, so its slot is removed first. The next repetition
    // then starts with an empty list.
    Engine::World::Session().slots.clear();
}
BENCHMARK(WholeWorldStep)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    // A failed run returns here, before figures that were not measured could be printed.
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double millis = reporter.Seconds("WorldStep") * 1000.0;
    std::printf("World step over %d objects: %.3f ms per step, %.2f %% of the %.2f ms step\n", ObjectCount,
                millis, 100.0 * millis / StepMillis, StepMillis);
    const double wholeMillis = reporter.Seconds("WholeWorldStep") * 1000.0;
    std::printf("Whole world step over %d objects: %.3f ms per step, %.2f %% of the %.2f ms step\n",
                ObjectCount, wholeMillis, 100.0 * wholeMillis / StepMillis, StepMillis);
    for (const char* name : {"WorldStep", "WholeWorldStep"}) {
        // Processor time is printed beside the elapsed time above, because elapsed time also
        // includes any waiting.
        const double cpuMillis = reporter.CpuSeconds(name) * 1000.0;
        std::printf("%s, processor time: %.3f ms per step, %.2f %% of the step\n", name, cpuMillis,
                    100.0 * cpuMillis / StepMillis);
    }
    std::printf("World step: %.3f heap allocations per step (per-world update and per-object pass)\n",
                Measured.allocationsPerStep);
    std::printf("World step: %.3f heap allocations per step (the program's whole world step)\n",
                Measured.allocationsPerWholeStep);
    return 0;
}
