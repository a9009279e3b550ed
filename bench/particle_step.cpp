// Particle stepping (the hot path): the full pool, 15,360 particles in 480
// instances, stepped with one and with two substeps per call, once with
// gravity, drag and floor and once adding flutter and six pusher points per
// instance (refilled untimed before each step, as the water does), against a
// plain loop that only adds velocity x dt to position over the same records
// (the memory-bound floor). Heap allocations per step (0 expected).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/Particles.h"
#include "fx/particles/Emit.h"
#include "fx/particles/StepOperations.h"
#include "fx/particles/Stepping.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Karnwick::Testing;

// 480 instances of 32 particles fill the pool of 15,360, the number the item counts below rely on.
constexpr std::uint32_t Instances = 480;

struct Pool {
    explicit Pool(bool busy) {
        std::uint32_t primary = 1u << 13 | 1u << 10; // drag, floor
        std::uint32_t extended = 0;
        // Only the flag bits and the pusher lists separate the two variants. The flutter and decay
        // values below are set for both, so the definitions are otherwise equal.
        if (busy)
            extended |= 1u << 20 | 1u << 7; // flutter, pushers
        P::SpawnContext spawn = SpawnContextBuilder{1}
                                    .Shape(4, 2)
                                    .Speed(3, 1, 3)
                                    .Sizes(0.1f, 0.3f, 0.1f, 0.2f)
                                    .Timing({0, 0, 1e6f, 1e6f, 1, 1})
                                    .Build();
        definition = &DefinitionBuilder{32}.Rate(32.0f).Flags(primary, extended).Spawn(spawn).Build();
        definition->motion.gravity = {0, 0, -9.8f};
        definition->motion.dragFactor = 0.99f;
        definition->motion.floorOffset = -100.0f;
        definition->motion.flutterPeriodMin = 0.5f;
        definition->motion.flutterPeriodMax = 1.5f;
        definition->motion.flutterAmplitudeMax = 0.3f;
        definition->pushDecay = 0.5f;
        definition->agitationDecay = 0.5f;
        object = &ShowParticles(world.Object(0x5000).At(0, 0, 1).Enter().Get(), *definition);
        // The runtime is synced before it is fetched, and the loop after it then adds instances 2
        // to 480 to the one already there.
        P::SyncRuntime(object);
        runtime = P::GetRuntime(object);
        for (std::uint32_t i = 1; i < Instances; ++i)
            runtime->instances.emplace_back(P::NewInstance())->id = i + 1;
        // Fills all instances in one call. The emission context is empty because this spawn shape
        // takes no mesh source.
        P::EmitAll(object, runtime, *definition, {}, 1.0f);
        P::PusherPoint pusher;
        pusher.strength = 0.5f;
        pusher.factors[1] = 0.1f;
        for (auto& instance : runtime->instances)
            if (busy)
                instance->pushers.assign(6, pusher);
        // Stepping keeps no pusher list past a call in the later games; the busy
        // run refills it from a copy.
        if (busy)
            pushers.assign(6, pusher);
    }
    // What the water hands over every step.
    void Refill() {
        // The list is empty in the plain variant, so Refill does nothing there and StepPool can
        // call it in both cases.
        if (!pushers.empty())
            for (auto& instance : runtime->instances)
                instance->pushers.assign(pushers.begin(), pushers.end());
    }
    void Step(float frameTime) {
        Engine::Math::Vec3 force = definition->motion.gravity;
        // Each instance is stepped by its own call, so one Step makes 480 calls and their
        // per-instance cost is part of the measured time.
        for (auto& instance : runtime->instances) {
            P::StepInstance(*runtime, object, *definition, *instance, false, {}, force, P::SubstepSeconds,
                            {frameTime, frameTime, frameTime});
        }
    }

    WorldBuilder world{1};
    RandomStateScope seed{5};
    P::Definition* definition = nullptr;
    vur::ziz::GameObject* object = nullptr;
    std::shared_ptr<P::Runtime> runtime;
    std::vector<P::PusherPoint> pushers;
};

// Indexed by variant and substeps: plain with 1 and 2 substeps, then busy with 1 and 2. An entry
// stays at -1 if its benchmark does not run.
double Allocations[4] = {-1, -1, -1, -1};

void StepPool(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    const int substeps = static_cast<int>(state.range(1));
    Pool pool(busy);
    // A different count would make the item totals below wrong, since they assume a full pool on
    // every step.
    if (pool.runtime->instances.front()->slots.count != 32)
        state.SkipWithError("the pool was not filled");
    // The extra microsecond keeps float rounding from leaving the frame time just short of a whole
    // number of sixtieths, which could cost a substep. For two substeps it is about 0.033334 s.
    const float frame = static_cast<float>(substeps) / 60.0f + 1e-6f;
    // One refill and step before the loop, so that buffers which grow only once are not counted as
    // allocations per step.
    pool.Refill();
    pool.Step(frame);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pool.Refill(); // the water's part, neither timed nor counted
        state.ResumeTiming();
        // Read after the refill, so that copying the pushers does not count towards the step's
        // allocations.
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        pool.Step(frame);
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::ClobberMemory();
    }
    // The busy variant starts at 2 and the second substep adds 1: plain with one substep is 0,
    // busy with two is 2 + 1 = 3. The names and labels in main follow the same order.
    const int k = (busy ? 2 : 0) + (substeps - 1);
    Allocations[k] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = Allocations[k];
    state.SetItemsProcessed(state.iterations() * P::PoolSize * substeps);
}

// The floor: position += velocity x dt over the same records, once per substep.
void PlainLoop(benchmark::State& state) {
    // The first argument is not read here; it is there so that the names have the same form as
    // StepPool's, such as PlainLoop/0/1.
    const int substeps = static_cast<int>(state.range(1));
    Pool pool(false);
    for (auto _ : state) {
        // Two substeps mean two full passes over the pool, so every record is visited again only
        // after all the others.
        for (int s = 0; s < substeps; ++s)
            for (auto& instance : pool.runtime->instances)
                for (std::uint32_t i = 0; i < instance->slots.count; ++i) {
                    P::Particle& p = instance->slots.At(i);
                    // Velocity is left unchanged, so the positions simply drift on from one
                    // iteration to the next.
                    p.position = p.position + p.velocity * P::SubstepSeconds;
                }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * P::PoolSize * substeps);
}

// The arguments become part of the registered name: {1, 2} runs as StepPool/1/2, which is how main
// refers to it.
BENCHMARK(StepPool)->Args({0, 1})->Args({0, 2})->Args({1, 1})->Args({1, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoop)->Args({0, 1})->Args({0, 2})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The busy variant is compared with the same plain loop as the simple one, so the two
    // one-substep ratios can be set side by side.
    Karnwick::Bench::TimeRatioReporter reporter({{"Full pool, gravity, drag and floor, one substep, "
                                                  "against the plain loop",
                                                  "StepPool/0/1", "PlainLoop/0/1"},
                                                 {"Full pool, gravity, drag and floor, two substeps, "
                                                  "against the plain loop",
                                                  "StepPool/0/2", "PlainLoop/0/2"},
                                                 {"Full pool with flutter and pushers, one substep, "
                                                  "against the plain loop",
                                                  "StepPool/1/1", "PlainLoop/0/1"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const char* names[4] = {"StepPool/0/1", "StepPool/0/2", "StepPool/1/1", "StepPool/1/2"};
    const char* labels[4] = {"plain, 1 substep", "plain, 2 substeps", "flutter and pushers, 1 substep",
                             "flutter and pushers, 2 substeps"};
    // k % 2 + 1 recovers the substeps from the index: 1, 2, 1, 2. Two substeps count each particle
    // twice, 30,720 per call, so all rows are in particle substeps.
    for (int k = 0; k < 4; ++k)
        std::printf("Stepping (%s): %.0f particle substeps per millisecond, %.1f "
                    "heap allocations per step\n",
                    labels[k], reporter.PerMillisecond(names[k], P::PoolSize * (k % 2 + 1)), Allocations[k]);
    return 0;
}
