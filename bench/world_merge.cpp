// Merging a loaded world of 1000 objects into a super world that already holds 1000, and detaching it
// again: the per-object work of every streamed or direct pack load and unload.
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/packs/WorldRegistration.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int ObjectCount = 1000;

struct Worlds {
    Karnwick::Testing::WorldBuilder builder;
    vur::ziz::WorldContainer* loaded = nullptr;

    Worlds() {
        loaded = &builder.OtherWorld();
        for (int i = 0; i < ObjectCount; ++i) {
            builder.Object().Enter();
            vur::ziz::GameObject& object = builder.Object().Get();
            object.homeWorld = nullptr;
            loaded->objects.push_back({&object, 0});
        }
    }
};

void MergeAndDetachWorld(benchmark::State& state) {
    Worlds worlds;
    vur::ziz::WorldContainer* super = &worlds.builder.World();
    for (auto _ : state) {
        vur::ziz::WorldContainer::MergeWorld(super, worlds.loaded);
        Engine::World::Streaming::DetachWorld(worlds.loaded);
        benchmark::DoNotOptimize(super->objects.size());
    }
    state.SetItemsProcessed(state.iterations() * ObjectCount);
}
BENCHMARK(MergeAndDetachWorld)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
