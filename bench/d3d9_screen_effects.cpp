// The Direct3D 9 screen-effects pass at 1280 x 720 in the third game with every effect it draws switched
// on and allowed (four heat-shimmer patches, brightness, the speed-kill radial blur, colour diffusion,
// colour burn and highlight, monochrome, overlay, motion blur over the history, smart blur, the history
// copy and the closing copy),
// scene capture included, against the 16.67 ms of a frame at 60 Hz (goal: under a quarter of it on the own
// device), with the heap allocations of a warm frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/screen/ScreenEffectsPass.h"
#include "render/dx9/world/CameraOperations.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace Engine::Render::DX9;
using vur::render::PcRenderContext;
namespace Effects = Engine::FX::ScreenEffects;

double frameAllocations = -1;
std::uint32_t stepsRun = 0;

// A camera looking along +Y from the origin, and four heat sources in front of it.
Engine::Math::Transform::Value BenchCamera() {
    Engine::Math::Transform::Value camera = Engine::Math::Transform::Value::Identity();
    camera.SetAxis(0, {-1, 0, 0});
    camera.SetAxis(1, {0, -1, 0});
    camera.SetAxis(2, {0, 0, -1});
    return camera;
}

void QueueHeatSources() {
    Effects::BeginHeatSourceFrame();
    Effects::HeatShimmerVisual visual;
    visual.width = 3.0f;
    visual.height = 2.0f;
    visual.range = 100.0f;
    for (const float x : {-6.0f, -2.0f, 2.0f, 6.0f})
        Effects::QueueHeatSource({x, 20.0f, 0.0f}, visual, Engine::Math::Transform::Value::Identity(), {});
}

void EffectsFrame(PcRenderContext* context) {
    QueueHeatSources();
    PcRenderContext::BeginPostFxCapture(context);
    DrawScreenEffectsPass(context);
}

void EveryEffectOn() {
    Engine::Core::App().gameIndex = 2;
    Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
    video.brightnessEffectEnabled = video.speedKillBlurEnabled = video.colorBurnEnabled =
        video.colorHighlightEnabled = video.monochromaticEnabled = video.overlayEnabled =
            video.motionBlurEnabled = video.smartBlurEnabled = video.colorDiffusionEnabled =
                video.heatShimmeringEnabled = true;
    for (std::uint32_t effect :
         {Effects::Brightness, Effects::ColourBurn, Effects::ColourHighlight, Effects::Monochrome,
          Effects::Overlay, Effects::MotionBlur, Effects::SmartBlur})
        Effects::SetSwitch(effect, 1);
    Effects::SetParameter(Effects::Brightness, 0, 0.8f);
    Effects::State& state = Effects::CurrentState();
    // The diffusion follows its defaults and its parameters: on, with its blur.
    state.switches[Effects::ColourDiffusion] = 1;
    state.diffusion.flag = 1;
    state.diffusion.secondStep = 64;
    state.speedKillSwitch = 1;
    state.speedKillStrength = 0.8f;
}

void ScreenEffectsEveryEffectOn(benchmark::State& state) {
    // The third game's renderer makes the radial blur with its device.
    Engine::Core::App().gameIndex = 2;
    PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    EveryEffectOn();
    ApplyCamera(context, BenchCamera(), 1.5707964f);
    EffectsFrame(context);
    EffectsFrame(context);
    LastScreenEffectSteps(stepsRun);
    const auto before = Karnwick::Bench::HeapAllocations();
    EffectsFrame(context);
    frameAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before);
    for (auto _ : state)
        EffectsFrame(context);
    state.counters["steps"] = static_cast<double>(stepsRun);
}
BENCHMARK(ScreenEffectsEveryEffectOn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double frame = reporter.Seconds("ScreenEffectsEveryEffectOn");
    if (frame > 0)
        std::printf(
            "Screen-effects pass with every effect on (%u steps) at 1280 x 720: %.3f ms of the 16.67 ms "
            "frame (%.3f; goal < 0.25), %.0f heap allocations a frame\n",
            stepsRun, frame * 1e3, frame * 1e3 / 16.67, frameAllocations);
    return 0;
}
