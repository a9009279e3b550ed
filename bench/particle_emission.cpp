// Particle emission: EmitAll filling the whole pool from 480 instances of 32 (a rectangle, a sphere and
// mesh triangles, 160 instances each) against InitializeParticle alone over as many particles; the ratio
// is the runtime's overhead (snapshots, counts, paths, slots). Heap allocations per fill after warm-up.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "fx/Particles.h"
#include "fx/particles/Emit.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Karnwick::Testing;

// Three systems of 160 instances with 32 particles each make 15,360, exactly the pool. Changing
// one of these numbers alone makes the fill check in EmitAllFullPool fail.
constexpr std::uint32_t InstancesPerSystem = 160;

// Sets what the kinds have in common, then the shape and speed of one kind. Any value other than 1
// or 4 gets the mesh settings. No flags are set here; callers supply Primary and Extended
// themselves.
P::SpawnContext Kind(int kind) {
    SpawnContextBuilder b{1};
    b.Sizes(0.1f, 0.3f, 0.1f, 0.2f).Timing({0.1f, 0.2f, 1, 2, 0.5f, 1}).Rotation(0, 0, 6, -1, 1);
    if (kind == 1)
        b.Shape(1, 2, 3).Speed(2, 1, 3, 0.5f, 0.5f);
    else if (kind == 4)
        b.Shape(4, 2).Speed(3, 1, 3);
    else
        b.Shape(6, 0).Speed(4, 0.1f, 0.2f, 0.1f, 0.2f);
    return b.Build();
}

// Used by both benchmarks, so that InitializeParticle is asked for the same features on each side
// of the ratio.
constexpr std::uint32_t Primary = 1u << 12 | 1u << 28;
constexpr std::uint32_t Extended = 1u << 20 | 1u << 21;

struct Systems {
    Systems() : mesh(MeshKit::Quad(2.0f)) {
        source = &world.Object(0x5000).At(1, 2, 3).Enter().Get();
        // The visual only borrows the mesh, which is why the destructor has to clear this pointer.
        source->visual->graphicTree = &mesh.Mesh();
        // InitializeOnly pairs its spawn contexts with the entries by index, so this order must
        // match the 1, 4, 6 used there.
        for (int kind : {1, 4, 6}) {
            P::Definition& d =
                DefinitionBuilder{32}.Rate(32.0f).Flags(Primary, Extended).Spawn(Kind(kind)).Build();
            if (kind == 6) {
                // The flag and the source handle must be set before SourceContext reads the
                // definition at the end of this loop body.
                d.SetFlag(P::FlagByte::FollowSource, true);
                d.sourceHandle = Engine::Resource::References::AcquireByObject(source);
            }
            vur::ziz::GameObject& object = ShowParticles(world.Object(0x5000).At(0, 0, 1).Enter(), d);
            P::SyncRuntime(&object);
            auto runtime = P::GetRuntime(&object);
            // Starts at 1 because the synced runtime already has its first instance; the added
            // ones get ids 2 to 160.
            for (std::uint32_t i = 1; i < InstancesPerSystem; ++i) {
                auto& added = runtime->instances.emplace_back(P::NewInstance());
                added->id = i + 1;
            }
            entries.push_back({&object, &d, runtime, P::SourceContext(d)});
        }
    }
    // Members go in reverse order, so the mesh is destroyed before the world that owns the source
    // object. Clearing the pointer here keeps that object from referring to a destroyed mesh, and
    // the handles are released while the object still exists.
    ~Systems() {
        for (Entry& e : entries)
            e.definition->sourceHandle.reset();
        source->visual->graphicTree = nullptr;
    }
    // Empties every instance's range (its blocks stay reserved).
    void Empty() {
        for (Entry& e : entries)
            for (auto& instance : e.runtime->instances)
                instance->slots.count = 0;
    }

    struct Entry {
        vur::ziz::GameObject* object;
        P::Definition* definition;
        std::shared_ptr<P::Runtime> runtime;
        P::EmissionContext context;
    };
    // Declared before the mesh and the entries, so the world exists and the random state is fixed
    // before the constructor body builds any system.
    WorldBuilder world{1};
    RandomStateScope seed{99};
    MeshKit mesh;
    vur::ziz::GameObject* source = nullptr;
    std::vector<Entry> entries;
};

double Allocations = -1.0;

void EmitAllFullPool(benchmark::State& state) {
    Systems systems;
    // A warm-up fill reserves the ranges and the snapshot storage.
    for (Systems::Entry& e : systems.entries)
        P::EmitAll(e.object, e.runtime, *e.definition, e.context, 1.0f);
    std::uint64_t allocations = 0;
    std::uint32_t emitted = 0;
    for (auto _ : state) {
        // Without this the instances would still be full from the last fill. It runs inside the
        // timed loop but before the heap counter is read.
        systems.Empty();
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        // Restarted for each fill, so the check after the loop sees the last fill alone and not a
        // running sum.
        emitted = 0;
        for (Systems::Entry& e : systems.entries)
            emitted += P::EmitAll(e.object, e.runtime, *e.definition, e.context, 1.0f);
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::ClobberMemory();
    }
    // The item count below assumes PoolSize particles per iteration, so a partial fill would
    // report a wrong rate.
    if (emitted != P::PoolSize)
        state.SkipWithError("the pool was not filled");
    Allocations = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_fill"] = Allocations;
    state.SetItemsProcessed(state.iterations() * P::PoolSize);
}

// The same particles from InitializeParticle alone.
void InitializeOnly(benchmark::State& state) {
    Systems systems;
    // The fill that follows gives every instance its slots, so the timed loop can overwrite 32
    // existing records per instance without emitting anything.
    systems.Empty();
    for (Systems::Entry& e : systems.entries)
        P::EmitAll(e.object, e.runtime, *e.definition, e.context, 1.0f);
    std::vector<P::SpawnContext> spawns;
    for (int kind : {1, 4, 6})
        spawns.push_back(SpawnContextBuilder{1}.Flags(Primary, Extended, kind == 6).Build());
    // Kind() returns contexts without flags, so its shape, timing and motion are copied into
    // contexts that were built with them. Indices 0, 1 and 2 stand for kinds 1, 4 and 6, as in the
    // entries.
    for (std::size_t k = 0; k < 3; ++k) {
        const P::SpawnContext source = Kind(k == 0 ? 1 : k == 1 ? 4 : 6);
        spawns[k].shape = source.shape;
        spawns[k].timing = source.timing;
        spawns[k].motion = source.motion;
    }
    const P::EmitterFrame frame;
    for (auto _ : state) {
        for (std::size_t k = 0; k < systems.entries.size(); ++k) {
            Systems::Entry& e = systems.entries[k];
            for (auto& instance : e.runtime->instances)
                for (std::uint32_t i = 0; i < 32; ++i) {
                    P::Particle& p = instance->slots.At(i);
                    p = P::SpawnDefaults();
                    // The colour list can be empty, in which case null is passed instead of
                    // indexing into it.
                    P::ColorEntry* colors =
                        instance->slots.colors.empty() ? nullptr : &instance->slots.colors[i];
                    P::InitializeParticle(e.context, p, &instance->slots.rotations[i], colors, frame,
                                          spawns[k], {}, true);
                }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * P::PoolSize);
}

BENCHMARK(EmitAllFullPool)->Unit(benchmark::kMillisecond);
BENCHMARK(InitializeOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Each row names the measured benchmark first and its reference second, by their registered
    // names.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"EmitAll over the full pool against InitializeParticle alone (goal at most 1.3)", "EmitAllFullPool",
          "InitializeOnly"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("EmitAll: %.0f particles per millisecond, %.1f heap allocations per fill after warm-up\n",
                reporter.PerMillisecond("EmitAllFullPool", P::PoolSize), Allocations);
    return 0;
}
