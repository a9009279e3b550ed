// The Direct3D 9 per-object draw: 2,000 mesh objects (a lit quad each, one textured layer, 250 lights in
// the frame) drawn through the frame's per-object draw, against the 16.67 ms of a frame at 60 Hz (goal:
// under a quarter of it) and against the same 2,000 lit draws submitted directly (the cost the object
// draw adds: transforms, flags, dispatch, materials, lights), with the heap allocations of a frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/dx9/world/FrameQueues.h"
#include "support/MeshObjectKit.h"
#include "support/RenderWorldKit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>

namespace {

using namespace Engine::Render::DX9;

// Draws one scene of quads by two routes, through ObjectDrawFrame and straight through
// DrawLitPrimitives, and prints the first time against the frame and against the second. Each
// benchmark builds an equal Scene, which also fills a light list in the shared context. Each then
// draws once untimed before its loop and empties that list at the end. Only the object route has
// its allocations counted.
constexpr int Objects = 2000;

struct Scene {
    Karnwick::Testing::RenderWorldKit world{1};
    // A deque does not move its elements when it grows at the end, so references to earlier
    // objects stay good while the rest are added.
    std::deque<Karnwick::Testing::MeshObjectKit> objects;
    explicit Scene(vur::render::PcRenderContext* context) {
        world.Lights(250);
        for (int i = 0; i < Objects; ++i)
            objects.emplace_back(world, std::array<float, 3>{float(i % 50), float(i / 50), 0.0f});
        // The list belongs to the context and outlives this scene, so leftovers are cleared before
        // the scene's lights go in. world.Lights has to run first, or there would be nothing to
        // copy.
        auto& lights = context->boundedLists[2].items;
        lights.clear();
        for (const vur::ziz::ObjectEntry& entry : world.World().lightList)
            lights.push_back(entry.object);
    }
};

double frameAllocations = -1;

void ObjectDraws2000(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    Scene scene(context);
    const ObjectDrawFrame frame(context, Engine::Math::Transform::Value::Identity(), 1.5707964f);
    const auto drawAll = [&] {
        // Starts the queues afresh for every pass, inside the timed work, so that repeated passes
        // stand for separate frames.
        WorldFrameQueues().BeginFrame();
        for (Karnwick::Testing::MeshObjectKit& object : scene.objects)
            frame.Draw(&object.Object(), ObjectEntry::Listed);
    };
    drawAll();
    for (auto _ : state)
        drawAll();
    const auto before = Karnwick::Bench::HeapAllocations();
    // The average is per frame, not per object: 20,000 allocations over the ten passes print
    // 2000.00, which is one for each object.
    for (int i = 0; i < 10; ++i)
        drawAll();
    frameAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
    // The context outlives scene, so the entries for its lights are removed before scene is
    // destroyed.
    context->boundedLists[2].items.clear();
}
BENCHMARK(ObjectDraws2000)->Unit(benchmark::kMillisecond);

// The same quads as direct lit draws: each object's transform, positions, uvs and indices.
void DirectLitDraws2000(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    Scene scene(context);
    // Does no frame-queue work, so the cost of BeginFrame counts towards the object route in the
    // printed ratio.
    const auto drawAll = [&] {
        for (Karnwick::Testing::MeshObjectKit& object : scene.objects) {
            const Engine::Resource::MeshRecord& mesh = object.Mesh();
            // Filled anew for each object inside the timed loop, so the reference includes the
            // cost of gathering the inputs. The two fixed counts of 4 rely on the mesh being a
            // quad.
            LitDrawInputs d;
            d.world = object.Object().worldTransform.matrix;
            d.worldFlags = object.Object().worldTransform.flags;
            d.positions = mesh.positions.data();
            d.vertexCount = 4;
            d.positionIndices = mesh.positionIndices.data();
            d.uvIndices = mesh.textureIndices.data();
            d.uvs = mesh.textureCoordinates.data();
            d.uvCount = 4;
            // A single count serves both index arrays and is taken from the position indices.
            d.indexCount = mesh.positionIndices.size();
            d.normals = mesh.normals.data();
            // The same fixed flags for all the quads, so this route spends no time working them
            // out.
            d.drawFlags = 0x0D22517F;
            vur::render::PcRenderContext::DrawLitPrimitives(context, d);
        }
    };
    drawAll();
    for (auto _ : state)
        drawAll();
    context->boundedLists[2].items.clear();
}
BENCHMARK(DirectLitDraws2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double objects = reporter.Seconds("ObjectDraws2000");
    const double direct = reporter.Seconds("DirectLitDraws2000");
    if (objects > 0)
        std::printf(
            "Per-object draw of 2,000 mesh objects: %.3f ms of the 16.67 ms frame (%.3f; goal < 0.25)\n",
            objects * 1e3, objects * 1e3 / 16.67);
    // Above 1 means that the object route is slower: 3 ms against 2 ms prints 1.50, half as much
    // again as the direct draws.
    if (objects > 0 && direct > 0)
        std::printf(
            "Against the same 2,000 lit draws submitted directly: %.3f ms against %.3f ms, time ratio %.2f\n",
            objects * 1e3, direct * 1e3, objects / direct);
    if (frameAllocations >= 0)
        std::printf("Heap allocations per frame of object draws: %.2f\n", frameAllocations);
    return 0;
}
