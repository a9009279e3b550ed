// The scene capture of the Direct3D 9 world frame at 1280 x 720: redirecting the frame into the auxiliary
// target and giving the picture back to the frame's target, timed in turn with the device work it cannot
// avoid (one clear of the auxiliary target and the depth surface, one copy of the frame). Goal: at most
// 1.2 times that work (the capture's own bookkeeping: the target checks, the program check, the
// bindings). With its heap allocations per frame.
#include "AlternatingTimes.h"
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

void Capture(PcRenderContext* context) {
    PcRenderContext::BeginPostFxCapture(context);
    PcRenderContext::EndPostFxCapture(context);
}

void SceneCapture(benchmark::State& state) {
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
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* captured = nullptr;
    context->auxiliaryTargets.textures[0]->GetSurfaceLevel(0, &captured);
    IDirect3DSurface9* frame = context->frameTarget.frameSurface;
    Karnwick::Bench::TimeAlternately(
        state, [&] { Capture(context); },
        [&] {
            DeviceState::SetRenderTarget0(device, captured);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            DeviceState::SetRenderTarget0(device, frame);
            DeviceState::StretchRect(device, captured, frame);
        });
    captured->Release();
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 20; ++i)
        Capture(context);
    captureAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 20.0;
}
BENCHMARK(SceneCapture)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double capture = reporter.Seconds("SceneCapture");
    const double work = reporter.Counter("SceneCapture", "reference_us") * 1e-6;
    if (capture > 0 && work > 0)
        std::printf("Scene capture and give-back of a 1280 x 720 frame against its clear and copy: %.1f us "
                    "against %.1f us, ratio %.2f (goal <= 1.2)\n",
                    capture * 1e6, work * 1e6, reporter.Counter("SceneCapture", "engine_per_reference"));
    if (captureAllocations >= 0)
        std::printf("Heap allocations per captured frame: %.2f\n", captureAllocations);
    return 0;
}
