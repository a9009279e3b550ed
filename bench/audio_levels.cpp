// The request scheduler's integer level arithmetic against the same conversions in floating point
// (std::pow and std::log10) in the same run: a fade level between two levels on a fade curve, a level to a
// gain, and a gain to a level, each over 4096 inputs. Closes with one line per pair (the engine's time over
// the reference's; an engine speed of 1.0 or more is the goal) and the largest error of the integer
// level-to-gain conversion over -96..0 dB (goal: at most 0.001).
#include "TimeRatio.h"
#include "audio/requests/Levels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

namespace Requests = Engine::Audio::Requests;

constexpr std::size_t Inputs = 4096;

struct FadeInput {
    std::int32_t progress, curve, from, to;
};

struct Data {
    std::vector<std::int32_t> levels; // 16.16 dB, -96..0
    std::vector<std::int32_t> gains;  // 16.16, 0..1
    std::vector<FadeInput> fades;
};

const Data& Inputs4096() {
    static const Data data = [] {
        Data d;
        std::mt19937 random(11);
        std::uniform_int_distribution<std::int32_t> level(Requests::FloorLevel, 0);
        std::uniform_int_distribution<std::int32_t> gain(0, Requests::UnitGain);
        std::uniform_int_distribution<std::int32_t> curve(0, Requests::CurveCount - 1);
        for (std::size_t k = 0; k < Inputs; ++k) {
            d.levels.push_back(level(random));
            d.gains.push_back(gain(random));
            d.fades.push_back({gain(random), curve(random), level(random), level(random)});
        }
        return d;
    }();
    return data;
}

double Decibels(std::int32_t level) {
    return level / 65536.0;
}

void EngineFadeLevel(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const FadeInput& f : d.fades)
            benchmark::DoNotOptimize(Requests::FadeLevel(f.progress, f.curve, f.from, f.to));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(EngineFadeLevel);

// The same fade with the gains made by std::pow and the level by std::log10.
void ReferenceFadeLevel(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const FadeInput& f : d.fades) {
            if (f.from == f.to) {
                benchmark::DoNotOptimize(f.to);
                continue;
            }
            const bool up = f.from < f.to;
            const std::int32_t u = up ? f.progress : Requests::FullProgress - f.progress;
            const double g = std::pow(10.0, Decibels(Requests::CurveLevel(u, f.curve)) / 20.0);
            const double ga = std::pow(10.0, Decibels(f.from) / 20.0);
            const double gb = std::pow(10.0, Decibels(f.to) / 20.0);
            const double r = up ? ga + (gb - ga) * g : gb + (ga - gb) * g;
            benchmark::DoNotOptimize(r > 0.0 ? std::max(-96.0, 20.0 * std::log10(r)) : -96.0);
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(ReferenceFadeLevel);

void EngineLevelToGain(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const std::int32_t level : d.levels)
            benchmark::DoNotOptimize(Requests::LevelToGain(level));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(EngineLevelToGain);

void ReferenceLevelToGain(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const std::int32_t level : d.levels)
            benchmark::DoNotOptimize(std::pow(10.0, Decibels(level) / 20.0));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(ReferenceLevelToGain);

void EngineGainToLevel(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const std::int32_t gain : d.gains)
            benchmark::DoNotOptimize(Requests::GainToLevel(gain));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(EngineGainToLevel);

void ReferenceGainToLevel(benchmark::State& state) {
    const Data& d = Inputs4096();
    for (auto _ : state)
        for (const std::int32_t gain : d.gains)
            benchmark::DoNotOptimize(gain > 0 ? std::max(-96.0, 20.0 * std::log10(gain / 65536.0)) : -96.0);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Inputs));
}
BENCHMARK(ReferenceGainToLevel);

// The largest distance between the integer gain and 10^(L/20) over every 16.16 level from -96 to 0 dB.
double LargestGainError() {
    double worst = 0.0;
    for (std::int32_t level = Requests::FloorLevel; level <= 0; ++level) {
        const double error =
            std::fabs(Requests::LevelToGain(level) / 65536.0 - std::pow(10.0, Decibels(level) / 20.0));
        worst = std::max(worst, error);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    const int result =
        Karnwick::Bench::RunWithRatios(argc, argv,
                                       {{"FadeLevel", "EngineFadeLevel", "ReferenceFadeLevel"},
                                        {"LevelToGain", "EngineLevelToGain", "ReferenceLevelToGain"},
                                        {"GainToLevel", "EngineGainToLevel", "ReferenceGainToLevel"}});
    std::printf("LevelToGain: largest gain error over -96..0 dB %.6f (goal at most 0.001)\n",
                LargestGainError());
    return result;
}
