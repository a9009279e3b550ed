// Particle sprites drawn by both renderers: the whole pool (15,360 live particles in four systems of one
// effect) through the Vulkan scene's submission (quads built and appended to the frame) against memcpy of
// the same 80-byte quads (goal: at most 5 times it), and through the Direct3D 9 system draw on the own
// device with tracing off as a share of the 16.67 ms frame (goal under 15 %); heap allocations per frame
// once warm (goal 0).
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/dx9/particles/ParticlePass.h"
#include "render/scene/SceneCamera.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
namespace R = Engine::Render;

constexpr std::uint32_t Systems = 4;
// 15,360 / 4 = 3,840 with no remainder. The systems must add up to PoolSize, because CopyQuads
// copies that many quads and the item counts assume it.
constexpr std::uint32_t PerSystem = P::PoolSize / Systems;

// -1 means the benchmark did not get as far as its allocation count; main prints these values as
// they are.
double vulkanAllocations = -1;
double dx9Allocations = -1;

// One particle-system object of a one-layer material whose runtime has four instances sharing the pool,
// every particle alive in varied states, two units and more ahead of a camera at the origin looking along
// -y.
struct PoolScene {
    // Members are destroyed in reverse order, so the runtime reference goes first and the world
    // last, after both particle scopes.
    Karnwick::Testing::WorldBuilder world{1};
    Karnwick::Testing::ParticlePoolScope pool;
    Karnwick::Testing::ParticleRecordsScope records;
    R::Material material;
    P::Definition* definition = nullptr;
    vur::ziz::GameObject* system = nullptr;
    std::shared_ptr<P::Runtime> runtime;

    PoolScene() {
        material.layers.emplace_back();
        definition = &Karnwick::Testing::DefinitionBuilder{PerSystem}.Flags(0, 1u << 24 | 1u << 16).Build();
        definition->gridColumns = definition->gridRows = 4;
        definition->capacity = PerSystem;
        for (std::uint32_t& colour : definition->colours)
            colour = 0xFF808080u;
        system =
            &Karnwick::Testing::RunParticles(world.Object(0x4000 | 0x2000).At(0, -2, 0).Enter(), *definition);
        // The visual keeps a plain pointer to this scene's own material, so the scene must stay at
        // one address; Scene() ensures that by holding it in a static.
        system->visual->materialTree = &material;
        system->visual->visualFlags = 0x01004001u;
        runtime = P::GetRuntime(system);
        // Cuts the list to the first instance before three more are added. The system must already
        // have one, because growing an empty list here would add a null pointer that the loop
        // below dereferences.
        runtime->instances.resize(1);
        for (std::uint32_t s = 1; s < Systems; ++s)
            runtime->instances.push_back(P::NewInstance());
        // One generator runs on through all four instances, so their particles differ from each
        // other, yet the scene is the same on every run.
        std::uint32_t x = 1;
        for (const std::unique_ptr<P::Instance>& instance : runtime->instances) {
            // The range has to hold PerSystem particles before any is spawned, since the pointer
            // SpawnParticle returns is dereferenced without a check.
            P::ParticlePool::AllocateRange(instance->slots, PerSystem, false, false);
            for (std::uint32_t i = 0; i < PerSystem; ++i) {
                P::Particle& p = *P::Emitter::SpawnParticle(instance->slots);
                x = x * 214013u + 2531011u;
                // A grid of 64 columns and 3,840 / 64 = 60 rows, with y going from -2 to -4.95.
                // Particle 130 is in column 2 of row 2, so x is 0.2 and y is -2.1; z is one of
                // eight steps from 0 to 0.7.
                p.position = {static_cast<float>(i % 64) * 0.1f, -2.0f - static_cast<float>(i / 64) * 0.05f,
                              static_cast<float>(x & 7) * 0.1f};
                // Shift binds tighter than the mask, so this takes bits 16 to 19, a value from 0
                // to 15, and moves it to -8 to 7.
                p.velocity = {static_cast<float>(x >> 16 & 15) - 8.0f, 0, 1};
                p.drawSize = p.radius = 0.1f;
                p.rotation = x;
                p.spriteFrame = static_cast<std::uint8_t>(x >> 8);
                // The top four bits give 0 to 15, and the remainder by 3 keeps the phase at 0, 1
                // or 2.
                p.phase = static_cast<std::uint8_t>((x >> 28) % 3);
                p.phaseTimeLeft = 0.5f;
                p.phaseRate = 1.0f;
            }
        }
    }
    // Runs before any member is destroyed, so the three added instances are released while the
    // pool and record scopes still exist.
    ~PoolScene() { runtime->instances.resize(1); }
    R::SortEntry Entry() const {
        R::SortEntry entry;
        entry.kind = R::SortEntry::ParticleEntry;
        entry.particleToken = Engine::World::Objects::TokenOf(system);
        entry.particleSystem = runtime;
        entry.particleTransform = system->worldTransform;
        return entry;
    }
};

// Built on the first call and then shared, so both renderers draw the same particles. A run of
// CopyQuads alone never builds it.
PoolScene& Scene() {
    static PoolScene scene;
    return scene;
}

void SubmitVulkan(benchmark::State& state) {
    PoolScene& scene = Scene();
    R::SceneFrame frame;
    R::Scene::FrameScratch::Recycle();
    R::SubmissionContext context;
    context.view = R::ViewMatrixFromCamera(Engine::Math::Transform::Value::Identity());
    // Reads context.view, so the view matrix has to be set before this.
    Engine::Math::Multiply4x4(context.viewProjection, context.view,
                              R::SceneProjection(1.5707964f, 1280, 720));
    context.frame = &frame;
    context.scratch = &R::Scene::Scratch();
    const R::SortEntry entry = scene.Entry();
    // Clears the frame's lists before submitting; otherwise each call would append to the last
    // one's quads and the frame would grow with every iteration.
    const auto submit = [&] {
        frame.items.clear();
        frame.quads.clear();
        frame.materials.clear();
        R::SubmitParticleDraw(context, entry, false);
    };
    // One untimed submission first, so that storage which grows only once is neither timed nor
    // counted.
    submit();
    for (auto _ : state) {
        submit();
        benchmark::DoNotOptimize(frame.quads.data());
        benchmark::ClobberMemory();
    }
    // Allocations are counted in ten extra submissions after the timed loop, which keeps the
    // counter reads out of the measured time. Three allocations in the ten would give 0.3 per
    // frame.
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        submit();
    vulkanAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(P::PoolSize));
    R::Scene::FrameScratch::Recycle();
}
BENCHMARK(SubmitVulkan)->Unit(benchmark::kMicrosecond);

// The reference: the same quads copied with memcpy.
void CopyQuads(benchmark::State& state) {
    // Both buffers are allocated before timing starts; each iteration then copies 15,360 * 80 =
    // 1,228,800 bytes.
    std::vector<R::BillboardQuad> source(P::PoolSize), target(P::PoolSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(R::BillboardQuad));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(P::PoolSize));
}
BENCHMARK(CopyQuads)->Unit(benchmark::kMicrosecond);

void DrawDx9(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    // Without a renderer the benchmark is reported as skipped and returns before the scene is
    // used, which leaves dx9Allocations at -1.
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    PoolScene& scene = Scene();
    const R::DX9::PlacedTransform at{scene.system->worldTransform.matrix, scene.system->worldTransform.flags};
    const auto draw = [&] {
        R::DX9::DrawParticleSystem(context, *scene.system, scene.runtime, at, 0x1000001u);
    };
    // The first draw does any one-time set-up before the timing starts.
    draw();
    for (auto _ : state)
        draw();
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        draw();
    dx9Allocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
}
BENCHMARK(DrawDx9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double vulkan = seconds.Seconds("SubmitVulkan");
    const double copy = seconds.Seconds("CopyQuads");
    const double dx9 = seconds.Seconds("DrawDx9");
    // Both times are needed, and the check on copy also prevents a division by zero; the line is
    // left out when either benchmark has no time.
    if (vulkan > 0.0 && copy > 0.0)
        std::printf("Vulkan submission of %u particles in %u systems: %.1f us, memcpy of the same %zu bytes "
                    "%.1f us; ratio submission / memcpy %.2fx (goal at most 5x)\n",
                    P::PoolSize, Systems, vulkan * 1e6, P::PoolSize * sizeof(R::BillboardQuad), copy * 1e6,
                    vulkan / copy);
    // Seconds become milliseconds and then a share of the frame: 0.002 s is 2 ms, and 2 / 16.67 is
    // 12.0 %.
    if (dx9 > 0.0)
        std::printf(
            "Direct3D 9 draw of the same system: %.3f ms, %.1f %% of the 16.67 ms frame (goal under 15 %%)\n",
            dx9 * 1e3, dx9 * 1e3 / 16.67 * 100.0);
    std::printf("Heap allocations per frame once warm: Vulkan %.0f, Direct3D 9 %.0f (goal 0)\n",
                vulkanAllocations, dx9Allocations);
    return 0;
}
