// The third game's shadow maps of a frame: 50 shadow owners, each casting one 32-triangle mesh, over 300
// receiving tiles of 32 triangles laid out around them, collected as the submission offers them and built
// into maps (receivers tested against each map's bounds, built once, on first need), against building
// every receiver's geometry and draws for every map, as a ratio (goal: at least 5), and as a share of a
// 16.67 ms frame. Heap allocations per frame are counted once the lists are warm.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/scene/ShadowMapBuild.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace S = Engine::Render::Shadows;
using Engine::Math::Matrix4;

constexpr int Owners = 50;
constexpr int Receivers = 300;
constexpr int Triangles = 32;

// Owners and tiles of a shadow field: each map's bounds reach a handful of tiles.
struct ShadowScene {
    ShadowScene() { toView.m[3][2] = -20; }
    void Collect() {
        lists.Clear();
        part.vertices.clear();
        part.indices.clear();
        part.materials.clear();
        part.maps.clear();
        for (vur::ziz::GameObject* o : owners)
            S::CollectShadowMapMesh(lists, *o, *o, o->worldTransform, o->worldTransform, toView, Matrix4::Identity(),
                                    casterMesh, nullptr, casterSource, nullptr, casterMesh.vertexCount, 0, true);
        for (vur::ziz::GameObject* f : receivers)
            S::CollectShadowMapMesh(lists, *f, *f, f->worldTransform, f->worldTransform, toView, Matrix4::Identity(),
                                    floorMesh, nullptr, floorSource, nullptr, floorMesh.vertexCount,
                                    S::ReceivesObjectShadows, true);
    }
    void Frame() {
        Collect();
        S::BuildShadowMaps(lists, part, light, S::ShadowLight{});
    }
    // Every receiver's geometry, pieces and draws made again for every owner's map, with no bounds test.
    void EveryReceiverForEveryMap() {
        Collect();
        for (const S::ShadowMapCaster& caster : lists.casters) {
            const S::Projection p = S::ComputeProjection(*caster.owner, caster.ownerTransform.matrix,
                                                         caster.ownerTransform.flags, S::Technique::Depth, part.size,
                                                         light, S::ShadowLight{});
            const Matrix4 textureMatrix = S::MatrixOf(p.textureMatrix);
            S::ShadowMap map;
            for (S::ShadowMapReceiver& receiver : lists.receivers) {
                Matrix4 toShadow;
                Engine::Math::Multiply4x4(toShadow, receiver.mesh.objectToWorld, textureMatrix);
                float lightLocal[3];
                for (int c = 0; c < 3; ++c)
                    lightLocal[c] = p.eye[0] * receiver.mesh.worldToObject.m[0][c] +
                                    p.eye[1] * receiver.mesh.worldToObject.m[1][c] +
                                    p.eye[2] * receiver.mesh.worldToObject.m[2][c] + receiver.mesh.worldToObject.m[3][c];
                receiver.mesh.geometry = S::BuildCasterList(receiver.mesh.object.get(), *receiver.meshRecord, nullptr,
                                                            receiver.positions, receiver.vertexCount, true, true);
                S::MakeShadowPiecesInto(pieces, part, receiver.mesh);
                S::AppendReceiverDraws(part, map.receivers, receiver.mesh, pieces, toShadow, receiver.mesh.cameraLocal,
                                       lightLocal);
            }
            part.maps.push_back(std::move(map));
        }
    }

    Karnwick::Testing::WorldBuilder world{2};
    Karnwick::Testing::ShadowField field{world, Owners, Receivers, Triangles};
    const std::vector<vur::ziz::GameObject*>& owners = field.owners;
    const std::vector<vur::ziz::GameObject*>& receivers = field.tiles;
    const Engine::Resource::MeshRecord& casterMesh = field.casterMesh;
    const Engine::Resource::MeshRecord& floorMesh = field.tileMesh;
    const S::PositionSource& casterSource = field.casterPositions;
    const S::PositionSource& floorSource = field.tilePositions;
    Matrix4 toView = Matrix4::Identity();
    const float light[3] = {18, 8, 12};
    S::ShadowMapLists lists;
    std::vector<S::ShadowPiece> pieces;
    S::ShadowMapPart part;
};

void BuildShadowMapsFrame(benchmark::State& state) {
    ShadowScene scene;
    scene.part.size = 512;
    scene.Frame();
    scene.Frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.part.indices.data());
    }
    std::size_t receiverDraws = 0;
    for (const S::ShadowMap& map : scene.part.maps)
        receiverDraws += map.receivers.size();
    state.counters["maps"] = static_cast<double>(scene.part.maps.size());
    state.counters["receiver_draws"] = static_cast<double>(receiverDraws);
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BuildShadowMapsFrame)->Unit(benchmark::kMicrosecond);

void EveryReceiverForEveryMap(benchmark::State& state) {
    ShadowScene scene;
    scene.part.size = 512;
    scene.EveryReceiverForEveryMap();
    for (auto _ : state) {
        scene.EveryReceiverForEveryMap();
        benchmark::DoNotOptimize(scene.part.indices.data());
    }
}
BENCHMARK(EveryReceiverForEveryMap)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Shadow maps of 50 owners over 300 receivers against building every receiver for every map (goal >= 5)",
          "BuildShadowMapsFrame", "EveryReceiverForEveryMap"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildShadowMapsFrame");
    if (build > 0)
        std::printf("Shadow maps of 50 owners over 300 receivers: %.3f ms, %.2f%% of a 16.67 ms frame\n", build * 1e3,
                    build / (1.0 / 60.0) * 100.0);
    return 0;
}
