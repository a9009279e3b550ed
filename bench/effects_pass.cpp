// The per-step effects pass and the particle draw walk.
//
// Pass: 5,000 objects in one world, 200 of them particle systems (half bound by kind-30 modifiers to
// mesh objects, half emitting on their own), each emitting 60 particles a second that live a second;
// the rest plain mesh objects and objects with modifiers the pass gathers nothing from. Prints the time
// of one pass as a share of the 16.67 ms fixed step (goal under 1 ms), the heap allocations a pass made
// after warm-up (goal 0) and the time against the same pass whose pool draws on the default allocator.
//
// Walk: ForEachVisibleParticle over the whole pool (15,360 particles, one system whose particles are
// placed relative to its object) with a callback that does nothing, against a plain loop of the same
// per-particle work: the template's transform copied, moved and scaled onto the particle and multiplied
// by the system's transform (goal at most 2x).
#include "core/AppState.h"
#include "core/ScratchPool.h"
#include "core/math/Transform.h"
#include "fx/Particles.h"
#include "fx/particles/DrawInterface.h"
#include "fx/particles/UpdateEffects.h"
#include "render/ObjectVisual.h"
#include "support/EffectsPassKit.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/containers/Containers.h"
#include "world/objects/ObjectRegistry.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <memory_resource>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Karnwick::Testing;
using vur::ziz::GameObject;

constexpr int ObjectCount = 5000;
constexpr int SystemCount = 200;
constexpr double StepSeconds = 1.0 / 60.0;

struct PassScene {
    PassScene() {
        const P::SpawnContext spawn = SpawnContextBuilder{1}
                                          .Shape(1, 0.5f, 0.5f)
                                          .Timing({0.1f, 0.1f, 0.7f, 0.7f, 0.2f, 0.2f})
                                          .Speed(0, 1, 2)
                                          .Build();
        // Places the objects on a grid 100 wide with a spacing of 2: object 250 lands at (100, 4).
        // Of the 4,800 after the systems, 1,600 are meshes (multiples of 3) and 3,200 carry a
        // modifier.
        for (int i = 0; i < ObjectCount; ++i) {
            const float x = static_cast<float>(i % 100) * 2.0f, y = static_cast<float>(i / 100) * 2.0f;
            if (i < SystemCount) {
                P::Definition& d =
                    DefinitionBuilder{72}.Spawn(spawn).Rate(60.0f).FlagBytes({P::FlagByte::Emitting}).Build();
                // Every even system is bound to a mesh object made on the spot, so these 100
                // meshes come on top of the 5,000 the loop counts.
                GameObject& system = ShowParticles(world.Object(0x4000 | 0x2000).At(x, y, 0).Enter(), d);
                if (i % 2 == 0)
                    BindParticles(Mesh(x, y + 1.0f), system);
            } else if (i % 3 == 0) {
                Mesh(x, y);
            } else {
                AddEffectModifier(world.Object(0x2000).At(x, y, 0).Enter(), 42);
            }
        }
    }
    // Creates a visual only where the object has none yet. All mesh objects share the scene's one
    // quad as their graphic tree.
    GameObject& Mesh(float x, float y) {
        GameObject& o = world.Object(0x4000 | 0x2000).At(x, y, 0).Enter();
        if (!o.visual)
            o.visual = Engine::World::Objects::NewObjectVisual();
        o.visual->graphicTree = &mesh.Mesh();
        return o;
    }
    // Runs one fixed step of the pass. The upstream resource is the only thing that differs
    // between the two pass benchmarks, so their ratio shows the cost of the allocator behind
    // UpdateEffects.
    void Step(std::pmr::memory_resource* upstream) {
        Engine::FX::EffectsPassArgs args(&scratch);
        args.stepSeconds = StepSeconds;
        args.frameDelta = static_cast<float>(StepSeconds);
        // Advanced before it is handed over, so the first step sees 1/60 s and game time never
        // stands still between steps.
        args.gameSeconds = (time += StepSeconds);
        vur::ziz::WorldContainer* w = &world.World();
        args.worlds.Add(Engine::World::Containers::TokenOf(w),
                        Engine::World::Containers::SharedFromPointer(w));
        Engine::FX::UpdateEffects(args, upstream);
        scratch.release();
    }

    // Declared first and so destroyed last: the visuals in the world point at this mesh.
    MeshKit mesh = MeshKit::Quad(0.5f);
    WorldBuilder world{1};
    // A fixed seed gives both pass benchmarks the same starting state for their random numbers.
    RandomStateScope seed{5};
    ParticlePoolScope pool;
    MainLoopGuard loop{true};
    // Holds the argument lists of a step and draws on the scratch pool in both benchmarks, also in
    // the one that passes the default allocator to the pass. A monotonic buffer takes nothing back
    // piece by piece, so without the release in Step it would grow for as long as the scene lives.
    std::pmr::monotonic_buffer_resource scratch{16384, &Engine::Core::ScratchPool()};
    double time = 0.0;
};

// Carries the figure from the benchmark to main, which prints it after the run; a repeated call of
// the benchmark overwrites it.
double& AllocationsPerStep() {
    static double count = 0.0;
    return count;
}

void RunPass(benchmark::State& state, std::pmr::memory_resource* upstream, bool countAllocations) {
    PassScene scene;
    for (int i = 0; i < 120; ++i) // two seconds: every system has reached its steady count
        scene.Step(upstream);
    // Read after the warm-up, so neither building the scene nor the first growth of the buffers is
    // counted.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        scene.Step(upstream);
        benchmark::ClobberMemory();
    }
    const double allocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                               static_cast<double>(state.iterations());
    // Only the scratch pool run may set the printed figure. The default allocator run is
    // registered later and would otherwise replace it.
    if (countAllocations)
        AllocationsPerStep() = allocations;
    state.counters["heap_allocations_per_step"] = allocations;
}

void EffectsPassStep(benchmark::State& state) {
    RunPass(state, &Engine::Core::ScratchPool(), true);
}
BENCHMARK(EffectsPassStep)->Unit(benchmark::kMicrosecond);

void EffectsPassStepDefaultAllocator(benchmark::State& state) {
    RunPass(state, std::pmr::new_delete_resource(), false);
}
BENCHMARK(EffectsPassStepDefaultAllocator)->Unit(benchmark::kMicrosecond);

struct WalkScene {
    WalkScene() {
        P::Definition& d = DefinitionBuilder{P::PoolSize}
                               .Flags(0, (1u << 9) | (1u << 10))
                               .FlagBytes({P::FlagByte::Emitting})
                               .Build();
        system = &ShowParticles(world.Object(0x4000).At(1, 2, 3).Enter(), d);
        // Set by hand so that the system's transform counts as having a translation.
        system->worldTransform.flags.hasTranslation = 1;
        templateObject = &world.Object(0x4000).Enter().Get();
        templateObject->visual = Engine::World::Objects::NewObjectVisual();
        d.templateObject = templateObject;
        definition = &d;
        // The sync has to come before the lookup, because the code below uses the runtime and its
        // first instance without a check.
        P::SyncRuntime(system);
        runtime = P::GetRuntime(system);
        P::SlotRange& slots = runtime->instances.front()->slots;
        // One range takes the whole pool. A smaller one would make the figures meaningless, so
        // failure ends the program.
        if (!P::ParticlePool::AllocateRange(slots, P::PoolSize, false, false))
            std::abort();
        // Spawns exactly as many particles as the range has slots, which is why the result is
        // dereferenced directly; one more would find no free slot.
        for (std::uint32_t i = 0; i < P::PoolSize; ++i) {
            P::Particle& p = *P::Emitter::SpawnParticle(slots);
            // Rows of 128: particle 300 sits at (44, 2, 0) with size 0.5 + 6 x 0.1 = 1.1. Sizes
            // run from 0.5 to 1.1, so the scale is not the same for every particle.
            p.position = {static_cast<float>(i % 128), static_cast<float>(i / 128), 0.0f};
            p.drawSize = 0.5f + static_cast<float>(i % 7) * 0.1f;
        }
    }
    // The template belongs to the world, which goes down with this scene, so the definition must
    // not keep pointing at it.
    ~WalkScene() { definition->templateObject = nullptr; }

    WorldBuilder world{1};
    ParticlePoolScope pool;
    P::Definition* definition = nullptr;
    GameObject* system = nullptr;
    GameObject* templateObject = nullptr;
    // Declared last, so this share of the runtime is dropped before the pool and the world are
    // destroyed.
    std::shared_ptr<P::Runtime> runtime;
};

// The context is a call counter. Both walk benchmarks pass through this function, and the count
// shows how many particles a walk really visited.
void NoOp(void* context, GameObject*, const P::DeformationRecords*) {
    ++*static_cast<std::uint64_t*>(context);
}

void ForEachVisibleParticleWalk(benchmark::State& state) {
    WalkScene scene;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        P::ForEachVisibleParticle(scene.system, scene.runtime, scene.system->worldTransform, &NoOp, &calls);
        benchmark::DoNotOptimize(scene.templateObject->worldTransform);
    }
    state.counters["particles"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(ForEachVisibleParticleWalk)->Unit(benchmark::kMicrosecond);

// The reference for the walk. It does the matrix work for each particle directly; the system's
// part is prepared once before the timing starts.
void PlainTransformLoop(benchmark::State& state) {
    WalkScene scene;
    const Engine::World::TransformValue saved = scene.templateObject->worldTransform;
    P::DrawTransform draw;
    P::PrepareDrawState(draw, *scene.definition, scene.system->worldTransform, *scene.runtime);
    const P::SlotRange& slots = scene.runtime->instances.front()->slots;
    std::uint64_t calls = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < slots.count; ++i) {
            const P::Particle& p = slots.At(i);
            // Each particle starts from the saved template. Starting from the object's current
            // transform would pile every particle's result on top of the one before.
            Engine::World::TransformValue t = saved;
            t.matrix.SetTranslation(p.position);
            t.flags.hasTranslation = 1;
            Engine::Math::Transform::SetScale(t.matrix, t.flags, Engine::Math::Vec3{1, 1, 1} * p.drawSize);
            // The product goes into the template object itself, since that is the object the
            // callback receives.
            Engine::World::TransformValue& out = scene.templateObject->worldTransform;
            Engine::Math::Transform::MultiplyCopies(out.flags, out.matrix, t.matrix, t.flags, draw.matrix,
                                                    draw.flags);
            NoOp(&calls, scene.templateObject, nullptr);
            // Every particle overwrites the same transform, so without this the compiler could
            // keep just the last product of the loop.
            benchmark::DoNotOptimize(out);
        }
        // Leaves the template as it was found, so every iteration starts from the same state.
        scene.templateObject->worldTransform = saved;
    }
}
BENCHMARK(PlainTransformLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter({
        {"Effects pass, 5,000 objects and 200 systems: scratch pool against the default allocator",
         "EffectsPassStep", "EffectsPassStepDefaultAllocator"},
        {"ForEachVisibleParticle over 15,360 particles against a plain loop of the same transform products "
         "(goal at most 2x)",
         "ForEachVisibleParticleWalk", "PlainTransformLoop"},
    });
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // The goal of 1 ms equals 6 % of the step (0.001 / (1/60)); a pass of 167 us prints as about 1
    // %.
    const double seconds = reporter.Seconds("EffectsPassStep");
    std::printf(
        "Effects pass: %d objects, %d particle systems: %.1f us per step, %.2f%% of the 16.67 ms step "
        "(goal under 1 ms), %.3f heap allocations per step (goal 0)\n",
        ObjectCount, SystemCount, seconds * 1e6, 100.0 * seconds / StepSeconds, AllocationsPerStep());
    return 0;
}
