// One step of a 32-point hanging chain (second game) whose rider has grabbed point 20 and swings and
// twists on it, through the object driver under a fresh activation group as the world update makes one:
// prints the time of one step and the share of the 16.67 ms fixed step that 50 such chains take.
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "support/HangingChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/frame/StepParameters.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace C = Engine::World::Components;

constexpr int ChainPoints = 32;
constexpr int Chains = 50;
constexpr double StepMicros = 1'000'000.0 / 60.0;

void GrabbedSwingAndTwist(benchmark::State& state) {
    Karnwick::Testing::WorldBuilder world(1);
    Karnwick::Testing::ChainSection section;
    section.windFactor = 0.5f;
    section.points = Karnwick::Testing::FreePoints(ChainPoints);
    Karnwick::Testing::ChainOwnerKit kit(world, section);
    C::ConstraintController& chain = kit.Chain();
    chain.ApplyCommand(&kit.AttachRider(20), {1, 0, 0});
    chain.StartSwinging(0.75f, 1.0f, 0.5f, 1.0f);
    float time = 0.0f;
    for (auto _ : state) {
        if (!chain.twisting)
            chain.StartTwist(0.2f, 0.6f, {0, 1, 0});
        time += Karnwick::Testing::ChainStepSeconds;
        kit.Step(Karnwick::Testing::ChainStepSeconds, false, time);
        benchmark::DoNotOptimize(chain.points[ChainPoints - 1].previousPosition);
    }
}
BENCHMARK(GrabbedSwingAndTwist)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double micros = reporter.Seconds("GrabbedSwingAndTwist") * 1e6;
    std::printf("Hanging chain step, %d points, grabbed swing and twist: %.3f us per step\n", ChainPoints,
                micros);
    std::printf("Hanging chains: %d chains take %.4f of the 16.67 ms step\n", Chains,
                micros * Chains / StepMicros);
    return 0;
}
