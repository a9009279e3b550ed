// World lights and tangent frames: choosing the lights of 2,000 objects among 200 gathered lights (as a
// share of a 16.67 ms frame, and against a plain scan of every object-light distance), a frame of the
// same objects refreshing the lights they keep (against choosing them afresh), the tangent frames
// of a 10,000-triangle mesh with seams, and a cached FramesFor against working the frames out again
// (goal: the cached call at least 20 times as fast). Heap allocations per step are counted.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/LightQuery.h"
#include "render/scene/TangentFrames.h"
#include "support/GraphicObjectState.h"
#include "support/LightKit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

namespace R = Engine::Render;

constexpr int ObjectCount = 2000;
constexpr int LightCount = 200;
constexpr std::uint32_t GridCells = 71; // 71 x 71 squares: 10,082 triangles

struct LitScene {
    Karnwick::Testing::GraphicObjectState graphics{1};
    Karnwick::Testing::WorldBuilder world{1};
    Karnwick::Testing::LightKit lights{world};
    std::vector<vur::ziz::GameObject*> objects;
    std::vector<vur::ziz::GameObject*> litObjects; // the same places, with visuals that pick lights
    R::GatheredLights gathered;

    LitScene() {
        // Lights on a 20 x 10 grid 10 units apart, reaching 15 units; objects spread over the same area.
        for (int i = 0; i < LightCount; ++i)
            lights.Point({static_cast<float>(i % 20) * 10.0f, static_cast<float>(i / 20) * 10.0f, 2.0f},
                         0x00405060u + static_cast<std::uint32_t>(i), 3.0f, 15.0f);
        for (int i = 0; i < ObjectCount; ++i)
            objects.push_back(&world.Object()
                                   .At(static_cast<float>(i % 50) * 4.0f, static_cast<float>(i / 50) * 2.5f, 0.0f)
                                   .Box({-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 2.0f})
                                   .Enter()
                                   .Get());
        for (int i = 0; i < ObjectCount; ++i)
            litObjects.push_back(&lights.Visual(
                {static_cast<float>(i % 50) * 4.0f, static_cast<float>(i / 50) * 2.5f, 1.0f}, 0.5f, 0x20));
        R::GatherWorldLights(&world.World(), true, false, gathered);
    }
};

LitScene& Scene() {
    static std::unique_ptr<LitScene> scene = std::make_unique<LitScene>();
    return *scene;
}

void SelectLightsForObjects(benchmark::State& state) {
    LitScene& scene = Scene();
    R::LightBlock block;
    vur::ziz::GameObject* chosen[4] = {};
    std::uint64_t picked = 0;
    const auto frame = [&] {
        for (vur::ziz::GameObject* object : scene.objects) {
            R::LightQuery query;
            query.volume = &object->bounds;
            query.transform = &object->worldTransform.matrix;
            query.game = 1;
            query.mode = 2;
            picked += query.SelectLights(scene.gathered.vertexLit, &block, 4, chosen);
        }
    };
    frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(block);
    }
    const std::uint64_t allocations = Karnwick::Bench::HeapAllocations() - before;
    state.counters["lights_per_object"] =
        static_cast<double>(picked) / static_cast<double>(ObjectCount * (state.iterations() + 1));
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(SelectLightsForObjects)->Unit(benchmark::kMicrosecond);

// A frame of the program's lighting: every object refreshes the selection it keeps (fades stepped, the
// light block built with the fallback light), as the scene build and the Direct3D 9 object draws do.
constexpr int WarmFrames = 60;

void KeepLightsForObjects(benchmark::State& state) {
    LitScene& scene = Scene();
    R::CachedObjectLighting kept;
    std::uint64_t lit = 0;
    const auto frame = [&] {
        for (vur::ziz::GameObject* object : scene.litObjects) {
            R::PrepareKeptLighting(*object, object->worldTransform.matrix, true, {0.0f, 0.0f, 10.0f},
                                   &scene.world.World(), scene.gathered.vertexLit, false, kept);
            lit += kept.lights.count;
        }
    };
    // The full selections with the objects' lighting made, then the refreshes that settle them: a refresh
    // measures from the volume's centre, so some objects trade a light, whose fade takes twenty refreshes
    // and whose replacement takes a new handle.
    for (int warm = 0; warm < WarmFrames; ++warm)
        frame();
    // Counted around the frames alone: the loop's own start-up allocates once in some runs.
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        frame();
        allocations += Karnwick::Bench::HeapAllocations() - before;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["lights_per_object"] =
        static_cast<double>(lit) / static_cast<double>(ObjectCount * (state.iterations() + WarmFrames));
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(KeepLightsForObjects)->Unit(benchmark::kMicrosecond);

// The least any selection does: every object-light squared distance, the nearest kept.
void ScanLightDistances(benchmark::State& state) {
    LitScene& scene = Scene();
    for (auto _ : state) {
        float total = 0.0f;
        for (vur::ziz::GameObject* object : scene.objects) {
            const Engine::Math::Vec3 at = object->worldTransform.matrix.Translation();
            float nearest = 3.4e38f;
            for (const R::WorldLight& light : scene.gathered.vertexLit) {
                const Engine::Math::Vec3 d = light.entry.position - at;
                const float d2 = Engine::Math::Dot(d, d);
                nearest = d2 < nearest ? d2 : nearest;
            }
            total += nearest;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ScanLightDistances)->Unit(benchmark::kMicrosecond);

const Karnwick::Testing::OwnedTangentMesh& Grid() {
    static const Karnwick::Testing::OwnedTangentMesh mesh = Karnwick::Testing::SeamedGridMesh(GridCells);
    return mesh;
}

constexpr std::uint32_t GridIndexCount = GridCells * GridCells * 6;

void ComputeGridFrames(benchmark::State& state) {
    const R::TangentMesh mesh = Grid().View();
    std::vector<R::TangentFrame> frames;
    for (auto _ : state) {
        R::ComputeTangentFrames(mesh, 0, GridIndexCount, false, frames);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(ComputeGridFrames)->Unit(benchmark::kMicrosecond);

void CachedGridFrames(benchmark::State& state) {
    const R::TangentMesh mesh = Grid().View();
    R::TangentFrameCache cache;
    cache.FramesFor(mesh, 0, GridIndexCount, false);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        const std::vector<R::TangentFrame>& frames = cache.FramesFor(mesh, 0, GridIndexCount, false);
        benchmark::DoNotOptimize(frames.data());
    }
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(CachedGridFrames)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Light selection of 2000 objects among 200 lights against scanning their distances",
          "SelectLightsForObjects", "ScanLightDistances"},
         {"Refreshing the kept lights of 2000 objects against choosing their lights afresh",
          "KeepLightsForObjects", "SelectLightsForObjects"},
         {"Cached FramesFor of a 10082-triangle mesh against ComputeTangentFrames (goal: engine speed 20 or more)",
          "CachedGridFrames", "ComputeGridFrames"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double select = reporter.Seconds("SelectLightsForObjects");
    if (select > 0)
        std::printf("Light selection of 2000 objects among 200 lights: %.3f ms, %.1f%% of a 16.67 ms frame\n",
                    select * 1e3, select / (1.0 / 60.0) * 100.0);
    const double keep = reporter.Seconds("KeepLightsForObjects");
    if (keep > 0)
        std::printf("Kept lights of 2000 objects among 200 lights: %.3f ms, %.1f%% of a 16.67 ms frame\n",
                    keep * 1e3, keep / (1.0 / 60.0) * 100.0);
    return 0;
}
