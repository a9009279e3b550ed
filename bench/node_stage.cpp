// The render nodes' per-step work and their geometry. The node stage over 100 nodes of 1,000 particles
// each (half sprite particles, half sprays) as a share of the 16.67 ms step (goal under 5 %), with its heap
// allocations per step (goal 0); the generators of types 6, 13 and 22 at 16,384 items in quads per
// millisecond, against a loop that writes the same vertex count by copying a fixed quad with memcpy (ratio
// generator / reference speed), with their allocations per call once the scratch record is warm (goal 0).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/StepPasses.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <vector>

namespace {

using Engine::Math::Vec3;
using Karnwick::Testing::NodeKit;
using Node = vur::ziz::RenderManagerNode;
using Geometry = vur::ziz::NodeGeometry;

constexpr int StageNodes = 100;
constexpr int ParticlesPerNode = 1000;
constexpr std::size_t Items = 16384;
constexpr float Step = 1.0f / 60.0f;
const Vec3 Right{1, 0, 0};
const Vec3 Up{0, 0, 1};

// A world whose nodes live through any run: sprites that never age out and sprays whose particles fade
// over a long time.
struct Stage {
    NodeKit kit;
    std::array<std::byte, 4096> arena{};

    Stage() {
        vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
        for (int i = 0; i < StageNodes; ++i) {
            if (i % 2 == 0) {
                Node& n = kit.Place(vur::ziz::AutoList, 6);
                n.billboards.maxAge = 1.0e9f;
                n.billboards.damping = 1.0f;
                for (int k = 0; k < ParticlesPerNode; ++k)
                    n.billboards.items.push_back({{0, 0, 0}, {0.001f * static_cast<float>(k), 0, 1}, 0, 0, 0});
            } else {
                Node& n = kit.Place(vur::ziz::AutoHighList, 13, Node::Active, vur::ziz::NeverSeconds, &owner);
                n.turnedBillboards = Karnwick::Testing::SprayOf(ParticlesPerNode, 1000.0f, 1000.0f);
                n.turnedBillboards.velocityDamping = {1.0f, 1.0f, 1.0f};
                n.turnedBillboards.growthDamping = 1.0f;
                Node::SetSprayFloat(n.turnedBillboards, 13012, 0.5f);
            }
        }
        Run(); // warm: the marks and the lists have their room
    }

    // One step as the world step runs it: the context on the step's own arena.
    void Run() {
        std::pmr::monotonic_buffer_resource memory(arena.data(), arena.size(), std::pmr::null_memory_resource());
        Engine::Core::RenderManagerPass pass(&memory);
        pass.frameDelta = Step;
        pass.viewRect[2] = 1280.0f;
        pass.viewRect[3] = 720.0f;
        pass.worlds.worlds.emplace_back(std::shared_ptr<void>(), &kit.World());
        Node::UpdateWorlds(pass, false);
    }
};

void NodeStage(benchmark::State& state) {
    Stage stage;
    for (auto _ : state)
        stage.Run();
    state.SetItemsProcessed(state.iterations() * StageNodes * ParticlesPerNode);
}
BENCHMARK(NodeStage)->Unit(benchmark::kMicrosecond);

double AllocationsPerStageStep() {
    Stage stage;
    constexpr int Steps = 60;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < Steps; ++i)
        stage.Run();
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Steps;
}

struct Blocks {
    vur::ziz::Type6Params sprites;
    vur::ziz::Type13Params spray;
    vur::ziz::Type22Params markers;
    Blocks() {
        for (std::size_t i = 0; i < Items; ++i) {
            const Vec3 p{static_cast<float>(i % 128), static_cast<float>(i / 128), 0.0f};
            sprites.items.push_back({p, {}, 0.0f, 1.0f, 0xFF204080u});
            spray.particles.push_back({1, static_cast<std::uint8_t>(i & 7), 0xFF408020u, 0.5f, 0, 0, p, {}, 0});
            markers.particles.push_back({1, 0.5f, p, {}, 0.0f, 0.0f});
        }
        spray.activeCount = static_cast<std::int64_t>(Items);
    }
};

const Blocks& Input() {
    static const Blocks blocks;
    return blocks;
}

// Builds into alternating records so that each call reuses the other's storage, as the renderers do.
template <typename Build>
void Generator(benchmark::State& state, Build build) {
    Geometry out;
    Geometry scratch;
    build(out, std::move(scratch));
    std::swap(out, scratch);
    for (auto _ : state) {
        build(out, std::move(scratch));
        benchmark::DoNotOptimize(out.positions.data());
        std::swap(out, scratch);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Items));
}

void Type6(benchmark::State& state) {
    Generator(state, [](Geometry& out, Geometry&& s) {
        Node::BuildGeometryType6(out, Input().sprites, Right, Up, std::move(s));
    });
}
BENCHMARK(Type6)->Unit(benchmark::kMicrosecond);

void Type13(benchmark::State& state) {
    Generator(state, [](Geometry& out, Geometry&& s) {
        Node::BuildGeometryType13(out, Input().spray, Right, Up, std::move(s));
    });
}
BENCHMARK(Type13)->Unit(benchmark::kMicrosecond);

void Type22(benchmark::State& state) {
    Generator(state, [](Geometry& out, Geometry&& s) {
        Node::BuildGeometryType22(out, Input().markers, Right, Up, std::move(s));
    });
}
BENCHMARK(Type22)->Unit(benchmark::kMicrosecond);

// The reference: the same number of quads written by copying one fixed quad's positions, UVs, offset
// indices and colours into lists sized once.
void QuadCopy(benchmark::State& state) {
    static const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    static const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static const std::uint32_t colours[4] = {0xFF204080u, 0xFF204080u, 0xFF204080u, 0xFF204080u};
    std::vector<float> p(Items * 12);
    std::vector<float> t(Items * 8);
    std::vector<std::uint16_t> x(Items * 6);
    std::vector<std::uint32_t> c(Items * 4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < Items; ++i) {
            std::memcpy(&p[i * 12], positions, sizeof positions);
            std::memcpy(&t[i * 8], uvs, sizeof uvs);
            const auto m = static_cast<std::uint16_t>(i * 4);
            const std::uint16_t quad[6] = {m, static_cast<std::uint16_t>(m + 1), static_cast<std::uint16_t>(m + 2),
                                           static_cast<std::uint16_t>(m + 2), static_cast<std::uint16_t>(m + 3), m};
            std::memcpy(&x[i * 6], quad, sizeof quad);
            std::memcpy(&c[i * 4], colours, sizeof colours);
        }
        benchmark::DoNotOptimize(p.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Items));
}
BENCHMARK(QuadCopy)->Unit(benchmark::kMicrosecond);

double AllocationsPerGeneratorCall() {
    Geometry out;
    Geometry scratch;
    Node::BuildGeometryType6(out, Input().sprites, Right, Up, std::move(scratch));
    std::swap(out, scratch);
    Node::BuildGeometryType6(out, Input().sprites, Right, Up, std::move(scratch));
    std::swap(out, scratch);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    constexpr int Calls = 10;
    for (int i = 0; i < Calls; ++i) {
        Node::BuildGeometryType6(out, Input().sprites, Right, Up, std::move(scratch));
        Node::BuildGeometryType13(scratch, Input().spray, Right, Up, std::move(out));
        Node::BuildGeometryType22(out, Input().markers, Right, Up, std::move(scratch));
        std::swap(out, scratch);
    }
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / (3 * Calls);
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter times({});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    const double stage = times.Seconds("NodeStage");
    if (stage > 0.0)
        std::printf("Node stage of %d nodes x %d particles: %.1f us, %.2f %% of the 16.67 ms step (goal under 5 %%), "
                    "%.0f heap allocations per step (goal 0)\n",
                    StageNodes, ParticlesPerNode, stage * 1e6, stage / (1.0 / 60.0) * 100.0,
                    AllocationsPerStageStep());
    const double reference = times.PerMillisecond("QuadCopy", Items);
    for (const char* name : {"Type6", "Type13", "Type22"}) {
        const double quads = times.PerMillisecond(name, Items);
        if (quads > 0.0 && reference > 0.0)
            std::printf("Generator %s at %zu items: %.0f quads/ms, memcpy reference %.0f quads/ms, ratio %.2f\n", name,
                        Items, quads, reference, quads / reference);
    }
    if (reference > 0.0)
        std::printf("Generator heap allocations per call with a warm scratch record: %.1f (goal 0)\n",
                    AllocationsPerGeneratorCall());
    return 0;
}
