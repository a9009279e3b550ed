// The scene capture of the Direct3D 9 world frame at 1280 x 720: redirecting the frame into the auxiliary
// target (its clear included) and giving the picture back to the frame's target, against the one copy of
// the frame that giving it back costs at least. Goal: at most 2.5 times the copy (the capture adds a clear
// of target and depth). With its heap allocations per frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace Engine::Render::DX9;
using vur::render::PcRenderContext;

double captureAllocations = -1;

void CaptureAndGiveBack(benchmark::State& state) {
    PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    Engine::Config::CurrentSettings().video.heatShimmeringEnabled = true;
    FrameTarget::Begin(context->frameTarget);
    if (!PcRenderContext::BeginPostFxCapture(context)) {
        state.SkipWithError("the scene was not captured");
        return;
    }
    PcRenderContext::EndPostFxCapture(context);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PcRenderContext::BeginPostFxCapture(context));
        PcRenderContext::EndPostFxCapture(context);
    }
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 20; ++i) {
        PcRenderContext::BeginPostFxCapture(context);
        PcRenderContext::EndPostFxCapture(context);
    }
    captureAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 20.0;
}
BENCHMARK(CaptureAndGiveBack);

void FrameCopy(benchmark::State& state) {
    PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context || !context->auxiliaryTargets.textures[0]) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    IDirect3DSurface9* captured = nullptr;
    context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &captured);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            DeviceState::StretchRect(context->device, captured, context->frameTarget.frameSurface));
    captured->Release();
}
BENCHMARK(FrameCopy);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double capture = reporter.Seconds("CaptureAndGiveBack"), copy = reporter.Seconds("FrameCopy");
    if (capture > 0 && copy > 0)
        std::printf(
            "Scene capture and give-back of a 1280 x 720 frame against one copy of it: %.1f us against "
            "%.1f us, ratio %.2f (goal <= 2.5)\n",
            capture * 1e6, copy * 1e6, capture / copy);
    if (captureAllocations >= 0)
        std::printf("Heap allocations per captured frame: %.2f\n", captureAllocations);
    return 0;
}
