// One tick of a first-game chain deformation: 32 points under gravity, five objects standing on it found
// among 200 contacts of the world, and a 1,024-vertex collision mesh bent through its binding. Prints the
// tick's time, the share of the 16.67 ms fixed step that 20 such chains take, and the heap allocations
// per tick.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "collision/contacts/Contact.h"
#include "support/ChainDeformationSection.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/LaterKinds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

namespace Chain = Engine::World::ChainDeformation;
using namespace Karnwick::Testing;

constexpr double StepMicros = 1e6 / 60.0;
constexpr int ChainsPerStep = 20;
constexpr std::size_t Points = 32;
constexpr int MeshSide = 32; // 32 x 32 vertices

struct Results {
    double allocationsPerTick = 0.0;
};

// Carries the allocation figure from the benchmark to main. Google Benchmark may call ChainTick
// several times while it settles on an iteration count; the last call's figure stays.
Results& Measured() {
    static Results results;
    return results;
}

struct Scene {
    WorldBuilder world{0};
    // Members are initialised in declaration order, so world has to stay above owner, which is
    // made from it.
    vur::ziz::GameObject& owner = world.Object(vur::ziz::ObjectFlags::Behaviour).Get();
    Chain::Deformation* chain = nullptr;

    Scene() {
        std::vector<Vec3> vertices;
        ChainDeformationSection s;
        s.points = StraightChain(Points, 1.0f);
        s.segmentLength = 1.0f;
        for (int row = 0; row < MeshSide; ++row)
            for (int column = 0; column < MeshSide; ++column) {
                // Spreads the rows over the chain's length. With 32 points and 32 rows the factor
                // is 31 / 31, so row 5 lies at y = 5.
                const float y = static_cast<float>(row) * (Points - 1) / (MeshSide - 1);
                vertices.push_back({static_cast<float>(column) * 0.1f, y, 0.0f});
                // The index stops at Points - 2 = 30 so that another point follows it. Row 31
                // therefore binds as {30, 1.0}, while the other rows get a fraction of 0.
                const auto p = static_cast<std::uint8_t>(std::min<float>(y, Points - 2));
                s.collisionBinding.push_back({p, y - p});
            }
        GiveParts(owner, {&MeshBuilder().Vertices(vertices).Build()});
        ObjectBuilder(world.World(), owner).Enter();
        chain = &AddChainDeformation(owner, s);

        // 195 contacts between other objects, then five riders spread along the chain.
        vur::ziz::GameObject& a = world.BoxAt(100, 0, 0, 1);
        vur::ziz::GameObject& b = world.BoxAt(100, 3, 0, 1);
        // Neither object is the chain's owner, so these contacts are the ones to be told apart
        // from the riders, which come last in the list.
        for (int i = 0; i < 195; ++i)
            Push(a, b);
        // The riders stand at y = 3.5, 9.5, 15.5, 21.5 and 27.5, within the mesh's 0 to 31 and
        // midway between its rows.
        for (int i = 0; i < 5; ++i)
            Push(world.BoxAt(0, 3.5f + 6.0f * static_cast<float>(i), 1, 0.25f), owner);
    }

    void Push(vur::ziz::GameObject& rider, vur::ziz::GameObject& under) {
        Engine::Collision::Contact contact;
        contact.objectA = &rider;
        contact.objectB = &under;
        contact.flags = 0x40;
        world.World().contacts.push_back(contact);
    }
};

void ChainTick(benchmark::State& state) {
    // A new scene per call starts from the straight chain again, whatever an earlier run did to
    // its own.
    Scene scene;
    for (int i = 0; i < 60; ++i) // let it sag
        Chain::StepObject(&scene.owner, &scene.world.World(), Chain::TickSeconds);
    // Counting begins after the settling ticks, so memory taken in building the scene and in those
    // first ticks is left out.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::int64_t ticks = 0;
    for (auto _ : state) {
        Chain::StepObject(&scene.owner, &scene.world.World(), Chain::TickSeconds);
        benchmark::ClobberMemory();
        ++ticks;
    }
    Measured().allocationsPerTick = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                    static_cast<double>(std::max<std::int64_t>(ticks, 1));
    state.counters["heap_allocations_per_tick"] = Measured().allocationsPerTick;
}
BENCHMARK(ChainTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const Results& results = Measured();
    const double tickMicros = reporter.Seconds("ChainTick") * 1e6;
    // The share scales up one tick: at 40 us, 20 chains take 800 us, and 800 / 16,667 is 0.048 of
    // the step.
    std::printf(
        "Chain deformation tick, 32 points, 5 riders among 200 contacts, 1,024 bent vertices: %.2f us; "
        "%d chains take %.4f of the 16.67 ms step\n",
        tickMicros, ChainsPerStep, tickMicros * ChainsPerStep / StepMicros);
    std::printf("Chain deformation tick: %.3f heap allocations per tick\n", results.allocationsPerTick);
    return 0;
}
