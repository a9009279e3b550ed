// The wind force on 1,000 objects among 20 field sources.
#include "core/StepPasses.h"
#include "support/ModifierChainWriter.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/wind/Wind.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

namespace C = Engine::World::Components;
namespace Wind = Engine::FX::Wind;

// Sums the wind force over 1,000 boxes placed at random among 20 wind sources. The constructor
// initialises the wind system, then takes each source through a fixed order: create the payload,
// fill it from section bytes, rebind the modifier and update it once. The timed loop then just
// queries the finished scene.
struct Scene {
    Karnwick::Testing::WorldBuilder builder{1};
    std::vector<vur::ziz::GameObject*> objects;

    Scene() {
        Wind::Init();
        // The fixed seed gives the same layout in each run of one build, so timings can be
        // compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f);
        for (int i = 0; i < 20; ++i) {
            vur::ziz::GameObject& owner = builder.BoxAt(place(random), place(random), place(random), 1);
            owner.flagWord |= vur::ziz::ObjectFlags::Behaviour;
            C::Modifier* m = C::NewModifier();
            owner.modifiers.push_back(m);
            m->kind = 27;
            m->owner = &owner;
            C::CreatePayload(&owner, m);
            // Even i makes a radial source and odd i one that is not, ten of each.
            const auto bytes = Karnwick::Testing::ModifierSections::WindSource(
                2,
                {.minimum = 1, .maximum = 3, .field = true, .radial = i % 2 == 0, .inner = 5, .outer = 40});
            const std::uint8_t* at = bytes.data();
            Wind::ReadSection(*C::PayloadAs<Wind::Controller>(*m), at, bytes.data() + bytes.size());
            C::RebindModifier(&owner, m);
            Wind::UpdateSource(*C::PayloadAs<Wind::Controller>(*m), owner, 0.3, true);
        }
        for (int i = 0; i < 1000; ++i)
            objects.push_back(&builder.BoxAt(place(random), place(random), place(random), 1));
    }
};

void ForceAt(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the scene is built once and reused.
    static Scene scene;
    for (auto _ : state) {
        Engine::Math::Vec3 total;
        for (vur::ziz::GameObject* object : scene.objects) {
            Engine::Math::Vec3 force;
            Wind::ForceAt(*object, force);
            // The sum uses each result, so the compiler cannot drop the calls as unused.
            total = total + force;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ForceAt);

} // namespace

BENCHMARK_MAIN();
