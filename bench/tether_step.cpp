// One step of a typical tether: 40 points in a hanging ladder of 20 rungs (the top rung pinned), 60
// links, two solver iterations, against a nearby 1,000-triangle mesh with a grid of cells. Prints the
// step's time and the share of the 16.67 ms fixed step that 20 such tethers take, and the heap
// allocations per step.
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "support/CollisionBuilders.h"
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/tether/Tether.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;

// One fixed step in microseconds, about 16,667, the unit the measured step is converted to before
// the share is taken.
constexpr double StepMicros = 1e6 / 60.0;
constexpr int TethersPerStep = 20;

// Carries the allocation count from the benchmark to main. The library may call the benchmark
// function several times while it settles on an iteration count; each call overwrites the value,
// so the last one is printed.
struct Results {
    double allocationsPerStep = 0.0;
};

Results& Measured() {
    static Results results;
    return results;
}

// Members are initialised in the order they are declared, and owner is made from world, so world
// must stay above it.
struct Scene {
    WorldBuilder world{2};
    // The sphere spans z from -3 to 13 and so encloses the whole ladder, which hangs from z = 10
    // down to 0.5.
    vur::ziz::GameObject& owner = world.Object(0x2000).Sphere({0, 0, 5}, 8.0f).Get();
    C::Tether* tether = nullptr;

    Scene() {
        std::vector<Vec3> bones;
        TetherSection s;
        s.iterations = 2;
        s.linkPasses = 2;
        s.noise[2] = s.noise[3] = 1.2f;
        s.windScale = {0.0f, 0.0f, 0.0f};
        s.forceHigh = {4.0f, 2.0f, 0.0f};
        for (std::uint32_t row = 0; row < 20; ++row)
            for (std::uint32_t side = 0; side < 2; ++side) {
                // Even numbers are the side at x = 0, odd ones the side at x = 0.5. Row 19 has
                // points 38 and 39. The bone and the point of one pass share this number, so both
                // lists must be filled together.
                const std::uint32_t i = row * 2 + side;
                bones.push_back({side * 0.5f, 0.0f, 10.0f - row * 0.5f});
                s.points.push_back({row == 0 ? 1u : 0u, i, static_cast<float>(side), row * 0.1f});
            }
        // Twenty rows have 19 gaps, so the two sides give 38 upright links, each as long as the
        // 0.5 between rows.
        for (std::uint32_t row = 0; row + 1 < 20; ++row)
            for (std::uint32_t side = 0; side < 2; ++side)
                s.links.push_back({row * 2 + side, (row + 1) * 2 + side, 0.5f});
        // One link across each row joins points 2r and 2r + 1, adding 20.
        for (std::uint32_t row = 0; row < 20; ++row)
            s.links.push_back({row * 2, row * 2 + 1, 0.5f});
        // Two diagonals brace the top bay. Point 0 at (0, 0, 10) and point 3 at (0.5, 0, 9.5) are
        // sqrt(0.5) = 0.7071 apart, so the link starts at its rest length.
        s.links.push_back({0, 3, 0.7071f});
        s.links.push_back({1, 2, 0.7071f}); // 38 + 20 + 2 = 60
        GiveBones(owner, bones);
        tether = &AddTether(owner, s);

        // 800 triangles of undulating ground and 200 of a flat shelf, in two groups.
        vur::ziz::GameObject& ground = world.Object().At(0, 0, 0).Box({-6, -6, -1}, {6, 6, 2}).Get();
        // The terrain's 20 x 20 cells and the quad's 10 x 10 cells have two triangles each: 800 +
        // 200 = 1,000. The shelf at z = 1 begins at y = 1, beside the ladder, which hangs at y =
        // 0.
        CollisionPart& mesh = MeshBuilder()
                                  .Terrain({-6, -6, 0.2f}, {6, 6, 0.2f}, 20, 0.3f)
                                  .Quad({-6, 1, 1.0f}, {6, 6, 1.0f}, 10)
                                  .Grid(8, 8)
                                  .Build();
        GiveParts(ground, {&mesh});
        // The contact list is filled by hand, as the benchmark steps only the tether.
        owner.contacts = {&ground};
    }
};

void TetherStep(benchmark::State& state) {
    // A fresh scene for each call makes every run settle from the same starting pose.
    Scene scene;
    C::Tether& t = *scene.tether;
    for (int i = 0; i < 120; ++i) // let it settle onto the mesh
        C::UpdateTether(t, 1.0f / 60.0f, false);
    // Read after the 120 settling steps, two seconds of motion, so allocations made while starting
    // up are left out.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::int64_t steps = 0;
    for (auto _ : state) {
        C::UpdateTether(t, 1.0f / 60.0f, false);
        benchmark::ClobberMemory();
        ++steps;
    }
    // At least one step is assumed, so the division is defined even if the loop never ran.
    Measured().allocationsPerStep = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                                    static_cast<double>(std::max<std::int64_t>(steps, 1));
    state.counters["heap_allocations_per_step"] = Measured().allocationsPerStep;
}
BENCHMARK(TetherStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const Results& results = Measured();
    // A step of 50 us would give 50 * 20 / 16,667, printed as 0.0600 of the fixed step.
    const double stepMicros = reporter.Seconds("TetherStep") * 1e6;
    std::printf("Tether step, 40 points, 60 links, 2 iterations, 1,000-triangle mesh nearby: %.2f us; "
                "%d tethers take %.4f of the 16.67 ms step\n",
                stepMicros, TethersPerStep, stepMicros * TethersPerStep / StepMicros);
    std::printf("Tether step: %.3f heap allocations per step\n", results.allocationsPerStep);
    return 0;
}
