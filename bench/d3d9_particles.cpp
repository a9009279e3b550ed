// The Direct3D 9 particle pass against the 16.67 ms of a frame at 60 Hz: 200 recorded particle systems of
// four live particles each gathered, re-checked and drawn as template particles through an object draw
// that only counts; with its heap allocations per frame.
#include "HeapCount.h"
#include "TimeRatio.h"

#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/particles/ParticlePass.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Engine::Render::DX9;
using vur::render::PcRenderContext;

// Times a particle pass whose template draws end in a counting callback, so what is measured is
// the work on the processor up to that callback. Setup builds 200 systems that share one template
// object and spawns their particles by hand. A frame then records each system's transform and runs
// DrawParticleSystems over the world. Nothing spawns or advances particles between frames, so the
// passes repeat the same load. State that outlives the function is reset at the end.
constexpr int Systems = 200;
constexpr int ParticlesEach = 4;
constexpr std::uint32_t TemplateParticles = 1u << 28;

double particleAllocations = -1;
double templateDrawsPerFrame = -1;

void ParticlePass200(benchmark::State& state) {
    Karnwick::Testing::WorldBuilder world;
    Karnwick::Testing::ParticlePoolScope pool;
    // A bare context, made here and given no device, unlike one from the shared bench renderer.
    auto renderer = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    renderer->viewFrame = &view;
    vur::ziz::GameObject& templateObject = world.Object(0x4000).Enter().Get();
    templateObject.visual = Engine::World::Objects::NewObjectVisual();
    std::vector<vur::ziz::GameObject*> systems;
    std::vector<P::Definition*> definitions;
    for (int i = 0; i < Systems; ++i) {
        P::Definition& definition = Karnwick::Testing::DefinitionBuilder{8}.Flags(TemplateParticles).Build();
        // Stores a plain address shared by all 200 definitions, which is why the end of the
        // function sets it back to null.
        definition.templateObject = &templateObject;
        vur::ziz::GameObject& system = Karnwick::Testing::RunParticles(
            world.Object(0x4000).At(static_cast<float>(i), 0, -10).Enter(), definition);
        system.bytes.particleDraw = 1;
        const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&system);
        // The range has to be allocated before the spawns. SpawnParticle's result is used without
        // a test, so ParticlesEach must stay within what the range can hold; here 4 are taken
        // after asking for 8.
        P::ParticlePool::AllocateRange(runtime->instances.front()->slots, 8, true, false);
        for (int k = 0; k < ParticlesEach; ++k)
            P::Emitter::SpawnParticle(runtime->instances.front()->slots)->drawSize = 1.0f;
        systems.push_back(&system);
        definitions.push_back(&definition);
    }
    std::size_t drawn = 0;
    const ObjectDrawCallback count = [&](vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*, bool,
                                         const Engine::FX::WaveDeformation::Snapshot*) { ++drawn; };
    // The scope is given the address of count, so count must outlive it. Declaring count first
    // ensures this, as locals are destroyed in reverse order.
    const ParticleTemplateDrawScope scope(&count);
    const Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    const auto frame = [&] {
        // The transforms are stored before the draw in every frame, so the measured time includes
        // these 200 calls.
        for (vur::ziz::GameObject* system : systems)
            P::StoreEmitterTransform(system, false, system->worldTransform);
        DrawParticleSystems(renderer.get(), world.World(), camera);
    };
    frame();
    for (auto _ : state)
        frame();
    // drawn has been counting since the first frame, so only the difference belongs to the ten
    // counted frames. If each of the 200 * 4 particles is drawn once, it grows by 8,000 and 800 is
    // printed, a quick check that nothing was culled.
    const std::size_t drawnBefore = drawn;
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        frame();
    particleAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
    templateDrawsPerFrame = static_cast<double>(drawn - drawnBefore) / 10.0;
    benchmark::DoNotOptimize(drawn);
    // Drops the template's address while world and the object still exist.
    for (P::Definition* definition : definitions)
        definition->templateObject = nullptr;
    // These two calls reset state that is not held by any local here, which would otherwise carry
    // over into the next call of this function.
    P::ClearEmitterHistory();
    SetSortedParticleDraw(nullptr);
}
BENCHMARK(ParticlePass200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    if (const double seconds = reporter.Seconds("ParticlePass200"); seconds > 0)
        std::printf("Particle pass over 200 systems of 4 template particles: %.3f ms of the 16.67 ms frame "
                    "(%.4f)\n",
                    seconds * 1e3, seconds * 1e3 / 16.67);
    // Both figures are set together at the end of the benchmark, so one test covers them.
    if (particleAllocations >= 0)
        std::printf("Heap allocations per frame: %.2f; template draws per frame: %.0f\n", particleAllocations,
                    templateDrawsPerFrame);
    return 0;
}
