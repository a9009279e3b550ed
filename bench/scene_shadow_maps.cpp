// The third game's shadow maps of a frame: 16 shadow owners, each casting one 128-triangle mesh, over 8
// receiving floors of 128 triangles (every floor within reach of every map), collected as the submission
// offers them and built into maps, against copying the part's vertices and indices once, as a ratio, and
// as a share of a 16.67 ms frame. Heap allocations per frame are counted once the lists are warm.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/scene/ShadowMapBuild.h"
#include "resources/GraphicObjects.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace S = Engine::Render::Shadows;
using Engine::Math::Matrix4;

constexpr int Owners = 16;
constexpr int Floors = 8;
constexpr int Triangles = 128;

Engine::Resource::MeshRecord Strip(float z) {
    Engine::Resource::MeshRecord mesh;
    mesh.vertexCount = Triangles + 2;
    for (int v = 0; v < Triangles + 2; ++v) {
        mesh.positions.insert(mesh.positions.end(), {static_cast<float>(v / 2) * 0.1f - 3.0f,
                                                     static_cast<float>(v % 2) * 4.0f - 2.0f, z});
    }
    for (int t = 0; t < Triangles; ++t) {
        const auto a = static_cast<std::uint16_t>(t);
        if (t % 2 == 0)
            mesh.positionIndices.insert(mesh.positionIndices.end(), {a, static_cast<std::uint16_t>(a + 1),
                                                                     static_cast<std::uint16_t>(a + 2)});
        else
            mesh.positionIndices.insert(mesh.positionIndices.end(), {a, static_cast<std::uint16_t>(a + 2),
                                                                     static_cast<std::uint16_t>(a + 1)});
    }
    mesh.elements = {{0, 0, Triangles * 3}};
    return mesh;
}

struct ShadowScene {
    ShadowScene() {
        receiver.materialFlags = 0x80;
        floorVisual.materialTree = &receiver;
        for (int i = 0; i < Owners; ++i) {
            vur::ziz::GameObject& o =
                world.Object().At(static_cast<float>(i % 4) - 1.5f, static_cast<float>(i / 4) - 1.5f, 0)
                    .Box({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2})
                    .Get();
            Karnwick::Testing::AddShadowController(o);
            owners.push_back(&o);
        }
        for (int i = 0; i < Floors; ++i) {
            vur::ziz::GameObject& f = world.Object().At(0, 0, -0.1f * static_cast<float>(i)).Box({-5, -5, -1}, {5, 5, 0}).Get();
            f.visual = &floorVisual;
            floors.push_back(&f);
        }
    }
    ~ShadowScene() {
        for (vur::ziz::GameObject* f : floors)
            f->visual = nullptr;
    }
    void Frame() {
        lists.Clear();
        part.vertices.clear();
        part.indices.clear();
        part.materials.clear();
        part.maps.clear();
        const auto source = [](const Engine::Resource::MeshRecord& mesh) {
            return S::PositionSource([&mesh]() -> const std::vector<float>& { return mesh.positions; });
        };
        Matrix4 toView = Matrix4::Identity();
        toView.m[3][2] = -20;
        for (vur::ziz::GameObject* o : owners)
            S::CollectShadowMapMesh(lists, *o, *o, o->worldTransform, o->worldTransform, toView, Matrix4::Identity(),
                                    casterMesh, nullptr, source(casterMesh), nullptr, casterMesh.vertexCount, 0, true);
        for (vur::ziz::GameObject* f : floors)
            S::CollectShadowMapMesh(lists, *f, *f, f->worldTransform, f->worldTransform, toView, Matrix4::Identity(),
                                    floorMesh, nullptr, source(floorMesh), nullptr, floorMesh.vertexCount,
                                    S::ReceivesObjectShadows, true);
        const float light[3] = {0, 0, 12};
        S::BuildShadowMaps(lists, part, light, S::ShadowLight{});
    }

    Karnwick::Testing::WorldBuilder world{2};
    Engine::Render::Material receiver;
    Engine::Render::ObjectVisual floorVisual;
    std::vector<vur::ziz::GameObject*> owners;
    std::vector<vur::ziz::GameObject*> floors;
    Engine::Resource::MeshRecord casterMesh = Strip(1);
    Engine::Resource::MeshRecord floorMesh = Strip(0);
    S::ShadowMapLists lists;
    Engine::Render::Shadows::ShadowMapPart part;
};

void BuildShadowMapsFrame(benchmark::State& state) {
    ShadowScene scene;
    scene.part.size = 512;
    scene.Frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.part.indices.data());
    }
    state.counters["maps"] = static_cast<double>(scene.part.maps.size());
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BuildShadowMapsFrame)->Unit(benchmark::kMicrosecond);

void CopyShadowPart(benchmark::State& state) {
    ShadowScene scene;
    scene.part.size = 512;
    scene.Frame();
    std::vector<S::ShadowVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (auto _ : state) {
        vertices = scene.part.vertices;
        indices = scene.part.indices;
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyShadowPart)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Shadow maps of 16 owners over 8 floors against copying the part's vertices and indices",
          "BuildShadowMapsFrame", "CopyShadowPart"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildShadowMapsFrame");
    if (build > 0)
        std::printf("Shadow maps of 16 owners over 8 floors: %.3f ms, %.2f%% of a 16.67 ms frame\n", build * 1e3,
                    build / (1.0 / 60.0) * 100.0);
    return 0;
}
