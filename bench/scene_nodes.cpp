// Render-manager nodes in the Vulkan frame: SubmitRenderManagerNodes over 1,000 world-space nodes (beams,
// segments, turned-billboard sprays of 16 particles and axial billboards, a quarter each) as a share of a
// 16.67 ms frame, against building the same nodes' geometry alone (ratio). Heap allocations per frame are
// counted once the lists are warm (goal 0).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "render/Material.h"
#include "render/SceneFrame.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/RenderNodePass.h"
#include "world/objects/ObjectRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

namespace R = Engine::Render;
using Node = vur::ziz::RenderManagerNode;

constexpr std::size_t NodeCount = 1000;

// The nodes keep the address of the material member, so a BenchNodes must stay where it was
// constructed: a copied or moved one would have nodes pointing into the old object.
struct BenchNodes {
    R::Material material;
    vur::ziz::GameObject* owner = nullptr;
    vur::ziz::NodeList list;
    R::NodeFrameContext context;
    Engine::Math::Matrix4 view = Engine::Math::Matrix4::Identity();

    BenchNodes() {
        material.layers.resize(1);
        owner = Engine::World::Objects::AllocateWithFlags(0x1000 | 0x4000);
        owner->bytes.projectedSize = 1;
        // The camera is placed 50 units along y from the plane y = 0 in which the nodes are laid
        // out.
        context.camera.SetTranslation({0.0f, -50.0f, 0.0f});
        for (std::size_t i = 0; i < NodeCount; ++i) {
            auto node = std::make_shared<Node>();
            // A grid of 40 columns and 25 rows: node 85 lands at x = 5, z = 2. As 40 is a multiple
            // of 4, each column holds a single kind of node, and node 85 is a segment (85 % 4 =
            // 1).
            const float x = static_cast<float>(i % 40);
            const float z = static_cast<float>(i / 40);
            node->flags = Node::Active;
            node->visual = &material;
            // One owner and one material serve all the nodes.
            node->owner = owner;
            switch (i % 4) {
            case 0:
                node->type = 1;
                node->beam.pointA = {x, 0.0f, z};
                node->beam.pointB = {x + 0.5f, 0.0f, z + 0.5f};
                break;
            case 1:
                node->type = 8;
                node->segment.enabled = 1;
                node->segment.pointA = {x, 0.0f, z};
                node->segment.pointB = {x + 1.0f, 0.0f, z};
                break;
            case 2:
                node->type = 13;
                // The array needs its 16 entries before the loop below assigns them by index, and
                // activeCount is set to the same number afterwards.
                node->turnedBillboards.particles.resize(16);
                for (std::size_t p = 0; p < 16; ++p)
                    node->turnedBillboards.particles[p] = {
                        // The second value runs from 0 to 7 twice over the 16 particles. The
                        // offset grows to 0.05 * 15 = 0.75, so a spray's particle positions stay
                        // short of the next column.
                        1, static_cast<std::uint8_t>(p % 8), 0xFFFFFFFFu, 0.2f, 0, 0,
                        {x + 0.05f * static_cast<float>(p), 0.0f, z}, {}, 0};
                node->turnedBillboards.activeCount = 16;
                break;
            default:
                node->type = 21;
                node->axialBillboard.position = {x, 0.0f, z};
                node->axialBillboard.axis = {0.0f, 0.0f, 1.0f};
                break;
            }
            list.push_back(std::move(node));
        }
    }
};

// Constructed in place on the first call, which both benchmarks make before their timed loops, so
// they measure the same nodes and the setup is not timed.
BenchNodes& Nodes() {
    static BenchNodes nodes;
    return nodes;
}

void SubmitNodesFrame(benchmark::State& state) {
    BenchNodes& bench = Nodes();
    R::SceneFrame frame;
    frame.width = 1280;
    frame.height = 720;
    // One frame's work, used for both the warm-up and the timed loop. The lists are emptied first
    // so that nodes do not pile up from frame to frame, and the frame object is kept so that its
    // lists can reuse the room they have.
    const auto step = [&] {
        frame.vertices.clear();
        frame.indices.clear();
        frame.items.clear();
        frame.materials.clear();
        R::SubmitRenderManagerNodes(bench.list, bench.view, Engine::Math::Matrix4::Identity(), bench.context, frame,
                                    nullptr);
    };
    // The lists grow to their size here, before the allocation count is read.
    step();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    // Every step starts by emptying the lists, so this is the item count of one frame and not a
    // sum over the run.
    state.counters["items"] = static_cast<double>(frame.items.size());
    state.counters["heap_allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(SubmitNodesFrame)->Unit(benchmark::kMicrosecond);

void BuildNodeGeometryOnly(benchmark::State& state) {
    BenchNodes& bench = Nodes();
    // Two buffers take turns: scratch is handed over as working storage, and the swap makes the
    // geometry just built the next scratch. After the move scratch must not be read until the swap
    // has given it a new value.
    vur::ziz::NodeGeometry out;
    vur::ziz::NodeGeometry scratch;
    for (auto _ : state) {
        for (const auto& node : bench.list) {
            Node::BuildGeometry(out, *node, bench.context, std::move(scratch));
            // Must come before the swap, while out still holds this node's geometry.
            benchmark::DoNotOptimize(out.positions.data());
            std::swap(out, scratch);
        }
    }
}
BENCHMARK(BuildNodeGeometryOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The submit time is divided by the time for geometry alone, so the part of the ratio above 1
    // is the cost of everything else the submission does.
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"SubmitRenderManagerNodes of 1,000 world nodes against building their geometry alone", "SubmitNodesFrame",
          "BuildNodeGeometryOnly"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double submit = reporter.Seconds("SubmitNodesFrame");
    // Prints only when a time was recorded, as a filter on the command line can leave the
    // benchmark out. For example, 0.00025 s prints as 0.250 ms and 1.50% of the frame.
    if (submit > 0)
        std::printf("SubmitRenderManagerNodes of 1,000 world nodes: %.3f ms, %.2f%% of a 16.67 ms frame\n",
                    submit * 1e3, submit / (1.0 / 60.0) * 100.0);
    return 0;
}
