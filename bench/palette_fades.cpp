// Palette fades: 50 objects, each fading its own 256-colour palette toward grey (every entry in range,
// written back through the palette edits, which expand the texture again), stepped once per 1/60 s step
// with a duration long enough that every step tints. Prints the time of one step of all of them as a
// share of the 16.67 ms fixed step, and its ratio against the same fades computed with a per-channel
// float multiply toward a luminance grey, read and written the same way.
#include "fx/PaletteEdits.h"
#include "fx/render_effects/PaletteFade.h"
#include "support/TexturedObjectKit.h"

#include "TimeRatio.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

namespace PF = Engine::FX::PaletteFade;
namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

constexpr int FadeCount = 50;
constexpr float StepSeconds = 1.0f / 60.0f;
constexpr float Duration = 1.0e6f;

struct Scene {
    Scene() : kit(2, PaletteRamp(0x40), PaletteRamp(0x80), FadeCount) {
        fades.resize(FadeCount);
        for (int k = 0; k < FadeCount; ++k) {
            fades[k] = PF::Create(static_cast<std::uint32_t>(k), 4);
            fades[k].duration = Duration;
            fades[k].highAlpha = 255;
            fades[k].state = PF::StartRequested;
        }
    }
    TexturedObjectKit kit;
    std::vector<PF::Effect> fades;
    float progress = 0.0f;
};

void PaletteFadeStep(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (int k = 0; k < FadeCount; ++k)
            PF::Step(scene.fades[k], &scene.kit.Object(k), &scene.kit.Parent(), StepSeconds, false);
        benchmark::ClobberMemory();
    }
    state.counters["fades"] = FadeCount;
}
BENCHMARK(PaletteFadeStep)->Unit(benchmark::kMicrosecond);

// The reference: the same read, tint and write, the tint as float channels blended toward their grey.
void FloatTintStep(benchmark::State& state) {
    Scene scene;
    std::vector<std::array<std::uint32_t, 256>> saved(FadeCount);
    for (int k = 0; k < FadeCount; ++k) {
        const tx::PaletteEditResult read = tx::ReadObjectTexturePixels(scene.kit.Object(k), 0);
        std::memcpy(saved[k].data(), read.colours.data(), 1024);
    }
    for (auto _ : state) {
        scene.progress += StepSeconds;
        const float f = scene.progress / Duration;
        for (int k = 0; k < FadeCount; ++k) {
            const tx::PaletteEditResult current = tx::CopyObjectPalette(scene.kit.Object(k), 0);
            if (!current.valid)
                continue;
            std::array<std::uint8_t, 1024> out = current.colours;
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t c = saved[k][i];
                const float r = static_cast<float>(c & 0xFF), g = static_cast<float>((c >> 8) & 0xFF),
                            b = static_cast<float>((c >> 16) & 0xFF);
                const float grey = 0.299f * r + 0.587f * g + 0.114f * b;
                out[4 * i + 0] = static_cast<std::uint8_t>(r + (grey - r) * f);
                out[4 * i + 1] = static_cast<std::uint8_t>(g + (grey - g) * f);
                out[4 * i + 2] = static_cast<std::uint8_t>(b + (grey - b) * f);
                out[4 * i + 3] = static_cast<std::uint8_t>(c >> 24);
            }
            tx::WriteObjectTexturePixels(scene.kit.Object(k), 0, out);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FloatTintStep)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter reporter(
        {{"50 palette fades, one step, against the float-channel tint", "PaletteFadeStep", "FloatTintStep"}});
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double seconds = reporter.Seconds("PaletteFadeStep");
    std::printf("Palette fades: %d fades of 256 colours: %.1f us per step, %.2f%% of the 16.67 ms step\n",
                FadeCount, seconds * 1e6, 100.0 * seconds / StepSeconds);
    return 0;
}
