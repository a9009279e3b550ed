// Render-manager node work: the packed colour blend that every simulation and overlay uses, against a
// float lerp of the four channels (time ratio, goal at least 1x), and one 1/60 s step of a particle spray
// of 16,384 live particles (microseconds, goal under 500), with its heap allocations per step (0: the
// particle list keeps its room).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/Random.h"
#include "fx/Colors.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/NodeKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Node = vur::ziz::RenderManagerNode;

constexpr std::size_t Pairs = 4096;
constexpr std::int32_t SprayParticles = 16384;

struct BlendInput {
    std::vector<std::uint32_t> a, b;
    std::vector<float> w;
};

const BlendInput& Inputs() {
    static const BlendInput input = [] {
        BlendInput in;
        std::uint32_t x = 7;
        for (std::size_t i = 0; i < Pairs; ++i) {
            x = Engine::Core::AdvanceRandom(x);
            in.a.push_back(x);
            x = Engine::Core::AdvanceRandom(x);
            in.b.push_back(x);
            in.w.push_back(static_cast<float>(i % 97) / 96.0f);
        }
        return in;
    }();
    return input;
}

// The reference: each channel mixed in floats and rounded back to a byte.
std::uint32_t LerpChannels(std::uint32_t a, std::uint32_t b, float w) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * w)) << shift;
    }
    return out;
}

void PackedBlend(benchmark::State& state) {
    const BlendInput& in = Inputs();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < Pairs; ++i)
            sum += Engine::FX::BlendColor(in.a[i], in.b[i], in.w[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Pairs));
}
BENCHMARK(PackedBlend);

void FloatLerp(benchmark::State& state) {
    const BlendInput& in = Inputs();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < Pairs; ++i)
            sum += LerpChannels(in.a[i], in.b[i], in.w[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Pairs));
}
BENCHMARK(FloatLerp);

// A spray whose particles all live through the run: spawned at once, fading over a long time, falling
// without a floor.
vur::ziz::Type13Params LiveSpray() {
    vur::ziz::Type13Params s = Karnwick::Testing::SprayOf(SprayParticles, 1000.0f, 1000.0f);
    Node::SetSprayFloat(s, 13007, -6.0f);
    Node::SetSprayFloat(s, 13012, 0.5f);
    // Undamped, so that thousands of steps never shrink the values into the slow subnormal range.
    s.velocityDamping = {1.0f, 1.0f, 1.0f};
    s.growthDamping = 1.0f;
    s.directionMin = {-1.0f, -1.0f, 0.5f};
    s.directionMax = {1.0f, 1.0f, 1.0f};
    Node::StepSpray(s, 1.0f / 60.0f, nullptr);
    return s;
}

void SprayStep(benchmark::State& state) {
    vur::ziz::Type13Params s = LiveSpray();
    for (auto _ : state) {
        Node::StepSpray(s, 1.0f / 60.0f, nullptr);
        benchmark::DoNotOptimize(s.particles.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * SprayParticles);
}
BENCHMARK(SprayStep)->Unit(benchmark::kMicrosecond);

double AllocationsPerSprayStep() {
    vur::ziz::Type13Params s = LiveSpray();
    constexpr int Steps = 60;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < Steps; ++i)
        Node::StepSpray(s, 1.0f / 60.0f, nullptr);
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Steps;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter seconds;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, seconds))
        return 1;
    const double packed = seconds.Seconds("PackedBlend");
    const double lerp = seconds.Seconds("FloatLerp");
    if (packed > 0.0 && lerp > 0.0)
        std::printf("Packed colour blend of %zu pairs: %.2f us, float lerp %.2f us; ratio lerp / packed %.2fx "
                    "(goal at least 1x)\n",
                    Pairs, packed * 1e6, lerp * 1e6, lerp / packed);
    const double spray = seconds.Seconds("SprayStep");
    if (spray > 0.0)
        std::printf("Spray step of %d particles: %.1f us (goal under 500 us), %.0f heap allocations per step\n",
                    SprayParticles, spray * 1e6, AllocationsPerSprayStep());
    return 0;
}
