// The motion kinds the per-object frame update runs for nearly every decorated object: 2,000 objects,
// each carrying an oscillation (42), a keyed curve (45) with turning, moving and scaling curves and noise
// scale factors (26), stepped in the frame update's order with the end of each object's modifier pass.
// Prints the time of one step of all of them as a share of the 16.67 ms fixed step, and the heap
// allocations a step made, which must stay 0.
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/objects/GameObject.h"

#include "HeapCount.h"
#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using Karnwick::Testing::Placement;
using vur::ziz::GameObject;

constexpr int ObjectCount = 2000;
constexpr double StepSeconds = 1.0 / 60.0;

struct Decorated {
    GameObject* object = nullptr;
    C::Oscillation oscillation;
    C::KeyedCurve curve;
    C::ScaleFactors scale;
};

C::KeyedCurve::Channel Channel(std::uint8_t type, float a, float b, float c, float d, float e) {
    C::KeyedCurve::Channel ch;
    ch.enabled = 1;
    ch.type = type;
    ch.a = a;
    ch.b = b;
    ch.c = c;
    ch.d = d;
    ch.e = e;
    return ch;
}

struct Scene {
    Karnwick::Testing::WorldBuilder builder{1};
    std::vector<Decorated> objects;

    Scene() {
        GameObject& root = builder.Object(0x1000).At(0, 0, 10).Get();
        objects.resize(ObjectCount);
        for (int i = 0; i < ObjectCount; ++i) {
            Decorated& d = objects[static_cast<std::size_t>(i)];
            // Every fourth object hangs below a root, so its local transform is derived again.
            d.object = i % 4 == 0 ? &builder.Object(0x1000 | 0x2000).Parent(root).Get()
                                  : &builder.Object(0x1000 | 0x2000).Get();
            d.object->worldTransform = Placement({0, 0, 1}, 0.01f * static_cast<float>(i),
                                                 {static_cast<float>(i % 50), static_cast<float>(i / 50), 0});
            d.object->localTransform = d.object->worldTransform;
            for (int k = 0; k < 3; ++k) {
                d.oscillation.axes[k].on = 1;
                d.oscillation.axes[k].amplitude = 0.1f;
                d.oscillation.axes[k].speed = 0.5f + 0.25f * static_cast<float>(k);
                d.scale.minimum[k] = 0.9f;
                d.scale.maximum[k] = 1.1f;
                d.scale.frequency[k] = 0.5f;
            }
            C::KeyedCurve& c = d.curve;
            c.base = d.object->worldTransform;
            c.rotationOn = c.translationOn = c.scaleOn = 1;
            c.channels[0] = Channel(C::KeyedCurve::Sine, 0.2f, 4.0f, 0.0f, 2.0f, 0.0f);
            c.channels[2] = Channel(C::KeyedCurve::Sine, 0.1f, 6.0f, 0.0f, 3.0f, 0.0f);
            c.channels[4] = Channel(C::KeyedCurve::Ramp, 0.0f, 1.0f, 0.5f, 2.0f, 4.0f);
            c.channels[7] = Channel(C::KeyedCurve::Noise, 0.8f, 1.2f, 1.0f, 0.7f, 0.0f);
        }
    }

    void Step(const Engine::World::StepParameters& step) {
        for (Decorated& d : objects) {
            GameObject& o = *d.object;
            o.displayScaleSet = 0;
            C::StepOscillation(d.oscillation, o, step);
            C::StepKeyedCurve(d.curve, o, step);
            const bool scaled = C::StepNoiseScale(d.scale, o, step);
            if (scaled)
                C::StoreDisplayScale(o);
            C::RestoreNoiseScaleBase(d.scale, o, true);
            C::AdvanceKeyedCurveChannels(d.curve, o, step);
        }
    }
};

double& AllocationsPerStep() {
    static double count = 0.0;
    return count;
}
void MotionKindsStep(benchmark::State& state) {
    Scene scene;
    Engine::World::StepParameters step;
    step.delta = step.signedDelta = static_cast<float>(StepSeconds);
    scene.Step(step); // the oscillations capture their bases
    std::uint64_t steps = 0;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        ++steps;
        step.time = step.clockSeconds = static_cast<float>(static_cast<double>(steps) * StepSeconds);
        scene.Step(step);
        benchmark::ClobberMemory();
    }
    AllocationsPerStep() = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
                           static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_step"] = AllocationsPerStep();
    state.counters["objects"] = ObjectCount;
}
BENCHMARK(MotionKindsStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double seconds = reporter.Seconds("MotionKindsStep");
    std::printf("Kinds 42, 45 and 26 on %d objects: %.1f us per step, %.2f%% of the 16.67 ms step, "
                "%.3f heap allocations per step\n",
                ObjectCount, seconds * 1e6, 100.0 * seconds / StepSeconds, AllocationsPerStep());
    return 0;
}
