// The per-step work of one object with 4,096 model instances over five models: the rewind blend of two
// recorded lists (every step while the rewind plays back) and the list of instances the renderers draw
// (every frame). Prints each against the 16.67 ms fixed step.
#include "AlternatingTimes.h"
#include "TimeRatio.h"
#include "resources/Handles.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/CollectModelInstances.h"
#include "world/components/modelinstances/ModelInstances.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

namespace MI = Engine::World::ModelInstances;
namespace C = Engine::World::Components;

// Measures two jobs done on a large list of model instances: blending two recorded lists into one,
// and collecting what is to be drawn from an object's modifier. List makes the input for both, and
// its phase argument is what sets two lists apart. The two benchmarks share no state. The
// program's main reads their times by name and sets each against the length of one step.
constexpr double StepMicros = 1e6 / 60.0;
constexpr std::size_t Instances = 4096;

std::vector<MI::Entry> List(float phase) {
    std::vector<MI::Entry> list(Instances);
    for (std::size_t i = 0; i < Instances; ++i) {
        // Neighbours are turned 0.01 radians further each, about the z axis. Instance 130 stands
        // at (2, 2) in the 64 by 64 grid, uses slot 0 and is enabled.
        const float a = phase + static_cast<float>(i) * 0.01f;
        Engine::Math::Transform::Value value = Engine::Math::Transform::Value::Identity();
        value.m[0][0] = std::cos(a);
        value.m[0][1] = std::sin(a);
        value.m[1][0] = -std::sin(a);
        value.m[1][1] = std::cos(a);
        value.m[3][0] = static_cast<float>(i % 64);
        value.m[3][1] = static_cast<float>(i / 64);
        list[i].SetTransform(value);
        list[i].flags = {1, 1, 0};
        list[i].modelSlot = static_cast<std::int32_t>(i % 5);
        // Every seventh instance is off, starting with the first: 586 of the 4,096, which leaves
        // 3,510 enabled.
        list[i].enabled = (i % 7) != 0 ? 1 : 0;
    }
    return list;
}

void RewindBlend(benchmark::State& state) {
    MI::State payload;
    const std::vector<MI::Entry> from = List(0.0f);
    // Differs from the other list only by a turn of 0.3 radians per instance; positions, slots and
    // flags are equal.
    const std::vector<MI::Entry> to = List(0.3f);
    float w = 0.0f;
    for (auto _ : state) {
        payload.Blend(from, &to, w);
        // The weight runs through 0, 0.125 and so on to 1, then starts again, so both ends and the
        // values between are timed. Eighths are exact in binary, so 1 is reached without rounding.
        w = w >= 1.0f ? 0.0f : w + 0.125f;
        benchmark::DoNotOptimize(payload.instances.data());
    }
}
BENCHMARK(RewindBlend)->Unit(benchmark::kMicrosecond);

void DrawnList(benchmark::State& state) {
    Karnwick::Testing::WorldBuilder world(0);
    vur::ziz::GameObject& owner = world.Object(vur::ziz::ObjectFlags::Behaviour).Enter().Get();
    owner.animation.aiEnabled = 1;
    C::Modifier* m = C::NewModifier();
    m->kind = MI::Kind;
    m->owner = &owner;
    m->flags = C::ModifierActive;
    auto payload = std::make_shared<MI::State>();
    payload->instances = List(0.0f);
    // Each slot gets an object of its own to refer to.
    for (int s = 0; s < MI::ModelSlotCount; ++s)
        payload->models[static_cast<std::size_t>(s)] =
            Engine::Resource::References::AcquireByObject(&world.Object().Enter().Get());
    m->payload = payload;
    owner.modifiers.push_back(m);
    for (auto _ : state) {
        // The result is built and destroyed in every iteration, so both count towards the time.
        Engine::World::DrawnModelInstances drawn = Engine::World::CollectModelInstances(owner);
        benchmark::DoNotOptimize(drawn.slots[0].instances.data());
    }
}
BENCHMARK(DrawnList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    for (const char* name : {"DrawnList", "RewindBlend"}) {
        // The share is printed as a fraction, not a percentage: 100 us would show as 0.0060. A
        // time of zero prints no line.
        const double micros = reporter.Seconds(name) * 1e6;
        if (micros > 0)
            std::printf("Model instances, %s of %zu instances: %.2f us, %.4f of the 16.67 ms step\n", name,
                        Instances, micros, micros / StepMicros);
    }
    return 0;
}
