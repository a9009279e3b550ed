// The dynamics pass over a world of 4,000 dynamic objects (gravity with drag, speed limits, stop points,
// segment paths, turns along the motion, rolling bodies, attached children listed before their parents);
// prints the time of one pass as a share of the 16.67 ms fixed step and the heap allocations per pass,
// which must stay 0.
#include "core/AppState.h"
#include "core/Clock.h"
#include "support/WorldBuilder.h"
#include "world/dynamics/Dynamics.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace Dyn = Engine::World::Dynamics;
namespace F = Engine::World::Dynamics::Flags;
using vur::ziz::GameObject;

constexpr int ObjectCount = 4000;
constexpr double StepMillis = 1000.0 / 60.0;

// The world and its objects come from the builder, and the dynamics list refers to them by plain
// pointers, so the builder has to live as long as the list is used.
struct Scene {
    Karnwick::Testing::WorldBuilder builder;

    // Creates an active object at (x, 0, 10) but does not list it; the caller does that. Callers
    // write to the forces, path or rotation block straight after this call, so they must pass the
    // flag of each block they touch.
    GameObject& Add(std::uint32_t flags, float x) {
        GameObject& o =
            builder.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Dynamics).Get();
        o.state.active = 1;
        o.SetDynamicsFlags(0x80000000 | flags);
        o.worldTransform.matrix.SetTranslation({x, 0.0f, 10.0f});
        o.worldTransform.flags.hasTranslation = 1;
        return o;
    }

    Scene() {
        vur::ziz::ObjectList& list = builder.World().dynamicsList;
        list.reserve(ObjectCount);
        // The loop runs until the list is full, not for a number of rounds, because the last case
        // adds two entries. Six rounds give seven entries, so 4,000 entries take 3,429 rounds: 571
        // full cycles (3,997 entries) and three more.
        for (int i = 0; list.size() < ObjectCount; ++i) {
            const float x = static_cast<float>(i);
            GameObject* o = nullptr;
            switch (i % 6) {
            case 0: { // gravity and drag
                o = &Add(F::ForcesBlock, x);
                o->dynamics->forces->gravity = {0.0f, 0.0f, -9.8f};
                o->dynamics->forces->drag = {0.3f, 0.0f, 0.0f};
                break;
            }
            case 1: { // speed limits across gravity, stop point
                o = &Add(F::ForcesBlock | F::StopPoint, x);
                o->dynamics->forces->gravity = {0.0f, 0.0f, -9.8f};
                o->dynamics->forces->drag = {};
                o->dynamics->horizontalLimit = 4.0f;
                // A million units below the start height of 10, in the direction of gravity, so
                // the fall begins far from its stop point.
                o->dynamics->stopPoint = {x, 0.0f, -1e6f};
                o->dynamics->momentum = {3.0f, 3.0f, 0.0f};
                break;
            }
            case 2: { // a segment path
                // The path runs 100 units along x from the object's own position. The momentum
                // also has a part across it, so the motion does not simply follow the segment.
                o = &Add(F::PathBlock, x);
                o->dynamics->path->pointB = {x + 100.0f, 0.0f, 10.0f};
                o->dynamics->path->pointA = {x, 0.0f, 10.0f};
                o->dynamics->path->mode = 1;
                o->dynamics->momentum = {1.0f, 0.5f, 0.0f};
                break;
            }
            case 3: { // turning along the motion, smoothed
                o = &Add(F::ForcesBlock | F::OrientAlongMotion | F::TurnRateA | F::AxisDrag, x);
                o->dynamics->forces->force1 = {1.0f, 2.0f, 0.0f};
                o->dynamics->forces->drag = {0.2f, 0.4f, 0.0f};
                break;
            }
            case 4: { // rolling
                o = &Add(F::RotationBlock, x);
                o->dynamics->rotationState->axisTransform = Engine::Math::Transform::Value::Identity();
                o->dynamics->rotationState->angularVelocity = {0.3f, 1.0f, 0.0f};
                o->dynamics->rotationState->pivot = {0.0f, 0.0f, -0.5f};
                break;
            }
            default: { // an attached child listed before its parent
                GameObject& parent = Add(F::ForcesBlock, x);
                parent.dynamics->forces->force1 = {0.0f, 1.0f, 0.0f};
                GameObject& child = Add(0, x);
                // The list entry is given the flag word as it stands at the push below, so the
                // attached bit has to be set before that.
                child.flagWord |= vur::ziz::ObjectFlags::Attached;
                child.attachParent = child.parent = &parent;
                child.localTransform = Engine::World::TransformValue::Identity();
                child.localTransform.matrix.SetTranslation({0.0f, 0.0f, 1.0f});
                child.localTransform.flags.hasTranslation = 1;
                list.push_back({&child, child.flagWord});
                // Hands the parent to the common push after the switch, which puts it directly
                // behind its child.
                o = &parent;
                break;
            }
            }
            // The last case may already have filled the list with the child. With 4,000 entries
            // that does not happen, but with 4,003 the child would be the last one, and the parent
            // must not go over the count.
            if (list.size() < ObjectCount)
                list.push_back({o, o->flagWord});
        }
    }
};

// Takes the allocation figure from the benchmark to main, which prints it after the run.
struct Figures {
    double allocationsPerPass = 0.0;
} Measured;

void DynamicsPass(benchmark::State& state) {
    Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    Engine::Core::App().timeScale = 1.0f;
    Scene scene;
    vur::ziz::WorldContainer& world = scene.builder.World();
    // Four passes run before the allocation count is read, so whatever only the first passes
    // allocate is not charged to the measured ones. The world is not reset: each pass goes on from
    // where the last one left the objects.
    for (int warm = 0; warm < 4; ++warm)
        Dyn::RunPass(world);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        Dyn::RunPass(world);
        benchmark::ClobberMemory();
    }
    // Worked out before the counters below are written, since adding a counter can itself allocate
    // memory.
    Measured.allocationsPerPass = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                  static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_pass"] = Measured.allocationsPerPass;
    state.counters["objects"] = static_cast<double>(world.dynamicsList.size());
}
BENCHMARK(DynamicsPass)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Seconds to milliseconds: a pass of 0.0005 s is 0.500 ms, or 3.00 % of the 16.67 ms step.
    const double millis = reporter.Seconds("DynamicsPass") * 1000.0;
    std::printf("Dynamics pass over %d objects: %.3f ms per step, %.2f %% of the %.2f ms step\n", ObjectCount,
                millis, 100.0 * millis / StepMillis, StepMillis);
    std::printf("Dynamics pass: %.3f heap allocations per step\n", Measured.allocationsPerPass);
    return 0;
}
