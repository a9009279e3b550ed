// The engine's fast sine and cosine against std::sin and std::cos over the same 4096 angles (a few
// turns either side of zero, as effects and particles use them); prints the largest difference from the
// library functions over a wider sweep, then the time ratios.
#include "TimeRatio.h"
#include "core/math/FastTrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const std::vector<float>& Angles() {
    static const std::vector<float> angles = [] {
        std::vector<float> a(4096);
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = (static_cast<float>(i) - 2048.0f) * 0.0123f;
        return a;
    }();
    return angles;
}

template <float (*F)(float)> void Sum(benchmark::State& state) {
    const std::vector<float>& angles = Angles();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const float x : angles)
            sum += F(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * angles.size()));
}

float StdSin(float x) {
    return std::sin(x);
}
float StdCos(float x) {
    return std::cos(x);
}

void FastSine(benchmark::State& state) {
    Sum<Engine::Math::FastSin>(state);
}
void StdSine(benchmark::State& state) {
    Sum<StdSin>(state);
}
void FastCosine(benchmark::State& state) {
    Sum<Engine::Math::FastCos>(state);
}
void StdCosine(benchmark::State& state) {
    Sum<StdCos>(state);
}
BENCHMARK(FastSine);
BENCHMARK(StdSine);
BENCHMARK(FastCosine);
BENCHMARK(StdCosine);

void PrintLargestDifference() {
    double sine = 0.0, cosine = 0.0;
    for (int i = -100000; i <= 100000; ++i) {
        const float x = static_cast<float>(i) * 0.0003141593f; // -31.4 .. 31.4
        sine = std::max(sine, std::fabs(Engine::Math::FastSin(x) - std::sin(static_cast<double>(x))));
        cosine = std::max(cosine, std::fabs(Engine::Math::FastCos(x) - std::cos(static_cast<double>(x))));
    }
    std::printf("largest difference over |x| <= 31.4: FastSin %.3g, FastCos %.3g\n", sine, cosine);
}

} // namespace

int main(int argc, char** argv) {
    PrintLargestDifference();
    return Karnwick::Bench::RunWithRatios(argc, argv,
                                          {{"FastSin against std::sin", "FastSine", "StdSine"},
                                           {"FastCos against std::cos", "FastCosine", "StdCosine"}});
}
