// The first game's projected shadows of a steady frame: 50 shadow owners, each casting one 32-triangle
// mesh, over 300 receiving tiles of 32 triangles, collected as the submission offers them and built into
// the frame's object-shadow part (projectors kept from frame to frame, receivers tested against each
// projector's bounds, built once, on first need), against building every receiver's geometry and pieces
// for every projector, as a ratio, and as a share of a 16.67 ms frame. Heap allocations per frame are
// counted once the state is warm.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/SceneFrame.h"
#include "render/scene/ProjectedShadows.h"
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

// Owners and tiles of a shadow field: each projector's bounds reach a handful of tiles.
struct ProjectedScene {
    ~ProjectedScene() { Engine::Render::ResetSceneScratch(); }

    void Collect() {
        S::BeginProjectedShadowFrame(256);
        for (vur::ziz::GameObject* o : owners)
            S::CollectProjectedShadowMesh(*o, *o, o->worldTransform, o->worldTransform, Matrix4::Identity(),
                                          casterMesh, nullptr, casterSource, nullptr, casterMesh.vertexCount, 0,
                                          false, true, S::NoVisualKey, nullptr);
        for (vur::ziz::GameObject* f : receivers)
            S::CollectProjectedShadowMesh(*f, *f, f->worldTransform, f->worldTransform, Matrix4::Identity(),
                                          floorMesh, nullptr, floorSource, nullptr, floorMesh.vertexCount,
                                          S::ReceivesObjectShadows, true, false, S::NoVisualKey, nullptr);
    }
    void Frame() {
        Engine::Render::SceneFrame::ClearObjectShadowPart(frame.objectShadows);
        Collect();
        S::BuildProjectedShadows(frame.objectShadows, frame);
    }
    // The caster draws, then every receiver's geometry and pieces made again for every projector.
    void EveryReceiverForEveryProjector() {
        S::ObjectShadowPart& part = frame.objectShadows;
        Engine::Render::SceneFrame::ClearObjectShadowPart(part);
        Collect();
        S::ProjectedShadowState& state = S::ProjectedShadows();
        for (const S::ProjectedCaster& caster : state.casters)
            S::EmitCasterDraws(part, caster, part.casterDraws);
        for (const S::Projector& projector : state.projectors) {
            const Matrix4 textureMatrix = S::MatrixOf(projector.projection.textureMatrix);
            S::ProjectedReceiverSet set{projector.id, {}};
            for (S::ProjectedReceiver& receiver : state.receivers) {
                receiver.mesh.geometry =
                    S::BuildCasterList(receiver.mesh.object.get(), *receiver.meshRecord, nullptr, receiver.positions,
                                       receiver.vertexCount, true, false);
                Matrix4 toShadow;
                Engine::Math::Multiply4x4(toShadow, receiver.mesh.objectToWorld, textureMatrix);
                S::MakeProjectedPiecesInto(pieces, part, receiver.mesh);
                for (S::ProjectedPiece piece : pieces) {
                    S::StoreMatrix(piece.objectToShadow, toShadow);
                    set.pieces.push_back(piece);
                }
            }
            part.receiverSets.push_back(std::move(set));
        }
    }

    Karnwick::Testing::WorldBuilder world{0};
    Karnwick::Testing::ShadowField field{world, Owners, Receivers, Triangles};
    const std::vector<vur::ziz::GameObject*>& owners = field.owners;
    const std::vector<vur::ziz::GameObject*>& receivers = field.tiles;
    const Engine::Resource::MeshRecord& casterMesh = field.casterMesh;
    const Engine::Resource::MeshRecord& floorMesh = field.tileMesh;
    const S::PositionSource& casterSource = field.casterPositions;
    const S::PositionSource& floorSource = field.tilePositions;
    std::vector<S::ProjectedPiece> pieces;
    Engine::Render::SceneFrame frame;
};

void BuildProjectedShadowsFrame(benchmark::State& state) {
    ProjectedScene scene;
    scene.Frame();
    scene.Frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.frame.objectShadows.indices.data());
    }
    std::size_t pieces = 0;
    for (const S::ProjectedReceiverSet& set : scene.frame.objectShadows.receiverSets)
        pieces += set.pieces.size();
    state.counters["projectors"] = static_cast<double>(scene.frame.objectShadows.projectorIds.size());
    state.counters["receiver_pieces"] = static_cast<double>(pieces);
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BuildProjectedShadowsFrame)->Unit(benchmark::kMicrosecond);

void EveryReceiverForEveryProjector(benchmark::State& state) {
    ProjectedScene scene;
    scene.EveryReceiverForEveryProjector();
    for (auto _ : state) {
        scene.EveryReceiverForEveryProjector();
        benchmark::DoNotOptimize(scene.frame.objectShadows.indices.data());
    }
}
BENCHMARK(EveryReceiverForEveryProjector)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"Projected shadows of 50 owners over 300 receivers against building every receiver for every projector",
          "BuildProjectedShadowsFrame", "EveryReceiverForEveryProjector"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double build = reporter.Seconds("BuildProjectedShadowsFrame");
    if (build > 0)
        std::printf("Projected shadows of 50 owners over 300 receivers: %.3f ms, %.2f%% of a 16.67 ms frame\n",
                    build * 1e3, build / (1.0 / 60.0) * 100.0);
    return 0;
}
