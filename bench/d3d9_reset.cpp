// A full device reset of the Direct3D 9 renderer on our Direct3D 9 layer (every device resource released,
// the device reset, everything made again in the order of the first initialisation) against that first
// initialisation (the renderer object, interface and device brought up by DX9::Activate, its teardown
// not timed), at 1280 x 720. Goal: the reset takes at most 1.5 times the initialisation.
#include "D3D9BenchRenderer.h"
#include "TimeRatio.h"

#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;

Karnwick::Bench::BenchRenderer& Renderer() {
    static Karnwick::Bench::BenchRenderer renderer(Width, Height);
    return renderer;
}

bool resetFailed = false;
bool activationFailed = false;

void FullDeviceReset(benchmark::State& state) {
    Renderer();
    vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    if (!context) {
        state.SkipWithError("no renderer");
        return;
    }
    for (auto _ : state) {
        // As the frame's end resets: the scene ended first, begun again after.
        if (!vur::render::PcRenderContext::ResetDevice(context, false, false))
            resetFailed = true;
        context->inScene = SUCCEEDED(context->device->BeginScene());
    }
}
BENCHMARK(FullDeviceReset)->Unit(benchmark::kMillisecond);

void FirstInitialisation(benchmark::State& state) {
    Renderer();
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Render::DX9::ShutdownImGuiBackend();
        Engine::Render::DX9::DestroyRenderer();
        state.ResumeTiming();
        if (!Engine::Render::DX9::Activate())
            activationFailed = true;
    }
}
BENCHMARK(FirstInitialisation)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    if (resetFailed || activationFailed) {
        std::printf("a reset or an activation failed\n");
        return 1;
    }
    const double reset = reporter.Seconds("FullDeviceReset");
    const double initialisation = reporter.Seconds("FirstInitialisation");
    if (reset > 0 && initialisation > 0)
        std::printf("Full device reset against the first initialisation at %d x %d: reset %.3f ms, "
                    "initialisation %.3f ms, reset/initialisation time ratio %.2f%s\n",
                    Width, Height, reset * 1e3, initialisation * 1e3, reset / initialisation,
                    reset / initialisation <= 1.5 ? " (goal <= 1.5 met)" : " (goal <= 1.5 missed)");
    return 0;
}
