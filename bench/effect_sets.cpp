// Effect-set controllers: 200 owners, each with a controller of 8 emitter entries, 8 element entries (the
// layers of the owner's material) and 4 timelines that start two emitters and animate two elements each,
// started again whenever they end, updated once per 1/60 s step. The emitters' sources name objects that
// are not loaded, as keys of sets whose particle objects live in other packs do. Prints the time of one
// step of all of them as a share of the 16.67 ms fixed step, and the heap allocations a step made after
// warm-up, which must stay 0.
#include "fx/effectsets/Controller.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "support/EffectSetSection.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace ES = Engine::FX::EffectSets;
using namespace Karnwick::Testing;

constexpr int ControllerCount = 200;
constexpr int EntriesPerKind = 8;
constexpr int TimelinesPerSet = 4;
constexpr double StepSeconds = 1.0 / 60.0;

EffectSetFixture Set() {
    EffectSetFixture set;
    for (std::uint32_t i = 0; i < EntriesPerKind; ++i) {
        set.emitters.push_back(
            {.id = i, .offset = {0, 1, 0}, .angles = {10, 20, 30}, .sourceKey = 0x0B000100u + i});
        set.elements.push_back({.id = 100 + i,
                                .elementIndex = static_cast<std::int32_t>(i),
                                .flags = 0x4,
                                .startAlpha = 0,
                                .endAlpha = 255,
                                .duration = 0.5f + 0.25f * static_cast<float>(i)});
    }
    for (std::uint32_t t = 0; t < TimelinesPerSet; ++t) {
        EffectSetTimeline timeline{.id = t};
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t entry = 2 * t + k;
            timeline.emitterKeys.push_back({entry, 0.1f * static_cast<float>(k), 0.4f});
            timeline.elementKeys.push_back({100 + entry, 0.2f * static_cast<float>(k)});
        }
        set.timelines.push_back(timeline);
    }
    return set;
}

struct Scene {
    Scene() {
        const std::vector<std::uint8_t> bytes = WriteEffectSet(Set(), 1, false, 1);
        materials.resize(ControllerCount);
        for (int i = 0; i < ControllerCount; ++i) {
            vur::ziz::GameObject& owner = world.Object(0x4000 | 0x2000).Enter().Get();
            if (!owner.visual)
                owner.visual = Engine::World::Objects::NewObjectVisual();
            materials[i] = std::make_unique<Engine::Render::Material>();
            materials[i]->layers.resize(EntriesPerKind);
            owner.visual->materialTree = materials[i].get();
            auto controller = std::make_shared<ES::Controller>();
            const std::uint8_t* at = bytes.data();
            if (!controller->ReadSection(&owner, true, at, bytes.data() + bytes.size()))
                std::abort();
            owners.push_back(&owner);
            controllers.push_back(std::move(controller));
        }
    }
    ~Scene() {
        controllers.clear();
        for (vur::ziz::GameObject* owner : owners)
            owner->visual->materialTree = nullptr;
    }
    void Step() {
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            ES::Controller& c = *controllers[i];
            for (ES::Timeline& t : c.timelines)
                if (!t.running && !t.startRequested)
                    c.PlayTimeline(static_cast<std::int32_t>(t.id), -1.0f);
            c.Update(owners[i], static_cast<float>(StepSeconds), false);
        }
    }

    WorldBuilder world{1};
    std::vector<std::unique_ptr<Engine::Render::Material>> materials;
    std::vector<vur::ziz::GameObject*> owners;
    std::vector<std::shared_ptr<ES::Controller>> controllers;
};

double& AllocationsPerStep() {
    static double count = 0.0;
    return count;
}

void EffectSetsStep(benchmark::State& state) {
    Scene scene;
    for (int i = 0; i < 120; ++i) // two seconds: every timeline has run and started again
        scene.Step();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        scene.Step();
        benchmark::ClobberMemory();
    }
    AllocationsPerStep() = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                           static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = AllocationsPerStep();
    state.counters["controllers"] = ControllerCount;
}
BENCHMARK(EffectSetsStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double seconds = reporter.Seconds("EffectSetsStep");
    std::printf("Effect sets: %d controllers of 8 emitters, 8 elements and 4 timelines: %.1f us per step, "
                "%.2f%% of the 16.67 ms step (goal under 2%%), %.3f heap allocations per step\n",
                ControllerCount, seconds * 1e6, 100.0 * seconds / StepSeconds, AllocationsPerStep());
    return 0;
}
