// The Direct3D 9 world frame's sorted transparency pass and node phase against the 16.67 ms of a frame at
// 60 Hz: 513 sorted entries (the most a frame admits) queued and drawn through an object draw that does
// nothing, and a node phase over 1,000 beam nodes handed to the layered geometry draw; with their heap
// allocations per frame.
#include "HeapCount.h"
#include "TimeRatio.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/ObjectDrawContext.h"
#include "render/dx9/sorted/SortedDrawList.h"
#include "render/dx9/world/NodeListPhase.h"
#include "render/scene/SortKeys.h"
#include "support/NodeKit.h"
#include "support/WorldBuilder.h"
#include "world/view/ViewProjection.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using vur::render::PcRenderContext;

// Measures two phases of a world frame without a device, each on a bare render context with just
// the fields filled in here. Both benchmarks build their scene first, wrap one frame's work in a
// lambda and hand it to a shared helper that warms up, times and counts allocations. The helper
// returns the allocation figure, which each benchmark stores for the main function to print beside
// the time.
constexpr int SortedEntries = 513;
constexpr int Nodes = 1000;

// One warm-up frame, the timed frames, then the heap allocations per frame over ten more.
template <class Frame> double TimeFrames(benchmark::State& state, const Frame& frame) {
    // Lets containers grow to their working size first, so that the timing and the count describe
    // a settled frame.
    frame();
    for (auto _ : state)
        frame();
    // Counted in a loop of its own, so allocations made by the benchmark library do not enter.
    // Dividing by 10 can give fractions: 3 allocations in all print as 0.30.
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        frame();
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
}

double sortedAllocations = -1;
double nodeAllocations = -1;

void SortedPass513(benchmark::State& state) {
    Karnwick::Testing::WorldBuilder world;
    auto renderer = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    renderer->viewFrame = &view;
    // The draw context takes the address of this pointer, not the pointer itself, so the variable
    // has to live as long as the context. The entry and owner slots below follow the same rule.
    PcRenderContext* slot = renderer.get();
    FrameQueues queues;
    const SortedDrawEntry* entrySlot = nullptr;
    const OwnerDrawRecord* ownerSlot = nullptr;
    std::size_t drawn = 0;
    // Stands in for the real object draw and only counts, which leaves the cost of queueing,
    // sorting and dispatch.
    const ObjectDrawCallback draw = [&](vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*, bool,
                                        const Engine::FX::WaveDeformation::Snapshot*) { ++drawn; };
    ObjectDrawContext context;
    context.renderer = &slot;
    context.sortedEntry = &entrySlot;
    context.ownerRecord = &ownerSlot;
    context.queues = &queues;
    context.self = &draw;
    std::vector<vur::ziz::GameObject*> objects;
    for (int i = 0; i < SortedEntries; ++i)
        objects.push_back(&world.Object().Get());
    // The budget is global state, so it is copied here and written back at the end for whatever
    // runs next.
    const Engine::Render::SortedDrawBudget saved = Engine::Render::SortedDraws();
    Engine::Render::SortedDraws().enabled = true;
    const auto frame = [&] {
        TransformStack& stack = renderer->transformStack;
        for (int i = 0; i < SortedEntries; ++i) {
            // Cleared before every entry, so that each queue call starts with the latch down.
            renderer->flagWords.scene &= ~SortedAdmissionLatch;
            // Shuffles the depths so the list does not arrive in order: 1, 38, 75, 11 and so on,
            // between 1 and 101. With 513 entries depths repeat, and entries 303 apart share both
            // depth and layer.
            stack.values[0].m[3][2] = 1.0f + static_cast<float>((i * 37) % 101);
            queues.sortedLayer = i % 3;
            QueueSortedObjectDraw(context, objects[i], {}, {}, 0, nullptr);
        }
        // Drawn once, after all entries are queued, as sorting needs the whole list.
        DrawSortedList(context);
    };
    sortedAllocations = TimeFrames(state, frame);
    benchmark::DoNotOptimize(drawn);
    Engine::Render::SortedDraws() = saved;
}
BENCHMARK(SortedPass513)->Unit(benchmark::kMillisecond);

void NodePhase1000(benchmark::State& state) {
    Karnwick::Testing::NodeKit kit;
    auto renderer = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    renderer->viewFrame = &view;
    renderer->viewport = {0, 0, 640, 480, 0.0f, 1.0f};
    // The nodes are placed once, before timing, and every frame walks the same list. Their end
    // points differ in x, from 0 to 999.
    for (int i = 0; i < Nodes; ++i)
        kit.Place(vur::ziz::AutoList, 1).beam.pointB.x = static_cast<float>(i);
    const Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    const auto frame = [&] {
        RenderManagerNodeListPhase(renderer.get(), kit.World(), kit.List(vur::ziz::AutoList), 0, &camera,
                                   1.2f);
    };
    nodeAllocations = TimeFrames(state, frame);
}
BENCHMARK(NodePhase1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Time and allocations are guarded separately, so either can print without the other. A time
    // of 0.5 ms gives a share of 0.0300.
    const auto frameShare = [&](const char* label, const char* name, double allocations) {
        if (const double seconds = reporter.Seconds(name); seconds > 0)
            std::printf("%s: %.3f ms of the 16.67 ms frame (%.4f)\n", label, seconds * 1e3,
                        seconds * 1e3 / 16.67);
        if (allocations >= 0)
            std::printf("Heap allocations per frame: %.2f\n", allocations);
    };
    frameShare("Sorted pass of 513 entries, queued and drawn", "SortedPass513", sortedAllocations);
    frameShare("Node phase over 1,000 beam nodes", "NodePhase1000", nodeAllocations);
    return 0;
}
