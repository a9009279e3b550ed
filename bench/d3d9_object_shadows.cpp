// The first game's object shadows on the Direct3D 9 device: a frame of 50 shadow owners, each captured
// into its own target as it is announced, over 300 receiving tiles of 32 triangles, then one projection
// (each receiver drawn again for every caster whose shadow reaches it), against the 16.67 ms of a frame
// at 60 Hz (goal: under a quarter of it on the own device), with the heap allocations of a warm frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/shadows/ObjectShadows.h"
#include "support/ShadowKit.h"
#include "support/WorldBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace OS = Engine::Render::DX9::ObjectShadows;

// Runs whole shadow frames over a fixed field of tiles and owners and compares the time with a 60
// Hz frame. A ShadowScene starts the shadow module on the device and shuts it down again, and its
// Frame opens a frame, announces receivers and casters, then projects. The benchmark checks the
// first frame, warms up with a second, counts the allocations of a third and then times the rest.
// The module's state is reached through its namespace, not through the scene, so one scene at a
// time is assumed.
constexpr int Owners = 50;
constexpr int Receivers = 300;
constexpr int Triangles = 32;
constexpr std::uint32_t ReceiverFlags = 0x10000 | (1u << 24);

struct ShadowScene {
    explicit ShadowScene(vur::render::PcRenderContext* context) { OS::Initialize(context->device, 256); }
    ~ShadowScene() { OS::Release(); }

    // Announces an object as its own owner, so both sets of world matrix and flags come from the
    // same transform. The receiver argument is the index from AddReceiver, or -1 for an object
    // that was not added as a receiver.
    void Cast(vur::ziz::GameObject& object, const Engine::Resource::MeshRecord& mesh,
              const OS::PositionSource& positions, int receiver) {
        OS::CasterInput input;
        input.object = &object;
        input.owner = &object;
        input.world = input.ownerWorld = object.worldTransform.matrix;
        input.worldFlags = input.ownerFlags = object.worldTransform.flags;
        input.mesh = &mesh;
        input.positions = positions;
        input.vertexCount = static_cast<std::uint32_t>(mesh.vertexCount);
        input.drawFlags = ReceiverFlags;
        input.receiverIndex = receiver;
        OS::AddCaster(input);
    }
    bool Frame() {
        const float camera[3] = {0, 0, 40};
        OS::BeginFrame(camera, {0.3f, 20.0f, 2.0f});
        for (vur::ziz::GameObject* tile : field.tiles) {
            // Built from the tile's world transform alone, with no camera in it; Project is
            // likewise given the identity.
            const Engine::Math::Matrix4 view =
                OS::Expanded(tile->worldTransform.matrix, tile->worldTransform.flags);
            // Must come before Cast, which passes this index on so that the caster entry can be
            // tied to its receiver.
            const int index = OS::AddReceiver(*tile, field.tileMesh, nullptr, tile->worldTransform.matrix,
                                              tile->worldTransform.flags, view, ReceiverFlags);
            Cast(*tile, field.tileMesh, field.tilePositions, index);
        }
        for (vur::ziz::GameObject* owner : field.owners)
            Cast(*owner, field.casterMesh, field.casterPositions, -1);
        return OS::Project(Engine::Math::Matrix4::Identity());
    }

    // The field is built from world, so world has to be declared first. Both exist before
    // Initialize runs and still exist when Release does.
    Karnwick::Testing::WorldBuilder world{0};
    Karnwick::Testing::ShadowField field{world, Owners, Receivers, Triangles};
};

double frameAllocations = 0;

void CaptureAndProjection50Over300(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    ShadowScene scene(context);
    // A frame announces 350 objects through AddCaster, 300 tiles and 50 owners, yet exactly 50
    // casters must remain. Any other number would mean that a different load is being timed.
    if (!scene.Frame() || OS::Casters().size() != Owners) {
        state.SkipWithError("the shadow frame failed");
        return;
    }
    scene.Frame();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    scene.Frame();
    frameAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Frame());
    // Read before ClearFrameLists, which has to follow the last use of the lists and runs while
    // the scene's objects still exist.
    state.counters["casters"] = static_cast<double>(OS::Casters().size());
    OS::ClearFrameLists();
}
BENCHMARK(CaptureAndProjection50Over300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double frame = reporter.Seconds("CaptureAndProjection50Over300");
    // The share is milliseconds over 16.67: 3 ms prints 0.180, and the goal is met below about
    // 4.17 ms.
    if (frame > 0)
        std::printf(
            "Object-shadow capture and projection of 50 casters over 300 receivers: %.3f ms of the 16.67 ms "
            "frame (%.3f; goal < 0.25), %.0f heap allocations a frame\n",
            frame * 1e3, frame * 1e3 / 16.67, frameAllocations);
    return 0;
}
