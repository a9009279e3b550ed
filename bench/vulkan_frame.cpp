// The Vulkan frame's costs. On lavapipe under a private Xvfb: a UI-only 1280x720 frame (200 textured
// quads from 8 textures, uploaded, drawn, calibrated and presented) and a frame of a 5,000-batch scene,
// each against the same frame with an empty UI frame (acquire, clear, display pass and present only: the
// floor of every frame); a small scene built from a world by the scene build against the UI-only frame. On the fake driver
// of the tests: the host side of a 1920x1080 movie picture's upload (the copy into the staging buffer
// and the recorded transfer) against memcpy of the same bytes. First of all, the demo folder's world as the
// program runs it: the folder karnwick_demo_data writes, started by the program's own start-up in that
// folder on lavapipe under a private Xvfb, then whole main-loop turns on every core, in frames a second.
#include "LavapipeFrame.h"
#include "ProcessCpu.h"
#include "TimeRatio.h"
#include "app/MainLoop.h"
#include "app/Startup.h"
#include "core/AppState.h"
#include "render/SceneBuild.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Vulkan.h"
#include "support/DemoFolder.h"
#include "support/FakeVulkan.h"
#include "support/SceneFrameBuilder.h"
#include "support/SceneKit.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "world/containers/WorldSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
using namespace Karnwick::Testing;
using Karnwick::Bench::RunFrames;
using Karnwick::Bench::TheLavapipeFrame;

constexpr std::uint32_t MovieWidth = 1920;
constexpr std::uint32_t MovieHeight = 1080;

constexpr int DemoFrames = 240;

// Before every other backend: the program's start-up brings its own window and Vulkan backend up, and its
// teardown takes them down again. The untimed turns load the world until it is drawn (a minute at most).
void DemoWorldProgramFrames(benchmark::State& state) {
    Karnwick::Bench::LavapipeDisplay display;
    if (!display.up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    // The machine has no sound device: OpenAL's null driver and SDL's dummy audio, as the program tests run it.
    const ScopedEnvironment sound("ALSOFT_DRIVERS", "null");
    const ScopedEnvironment sdlSound("SDL_AUDIODRIVER", "dummy");
    TempFolder folder;
    WriteDemoFolder(folder.Path());
    char program[] = "karnwick";
    char* arguments[] = {program, nullptr};
    if (!Engine::Core::Startup(1, arguments)) {
        Engine::Core::Teardown();
        std::fprintf(stderr, "%s", ReadLog(folder.Path()).c_str()); // the program's log says which step failed
        state.SkipWithError("the program's start-up failed in the demo folder");
        return;
    }
    Engine::Core::AppState& app = Engine::Core::App();
    app.mainLoopRunning = true; // as the program's main loop marks itself
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int drawn = 0;
    while (drawn < 30 && !app.quitRequested && std::chrono::steady_clock::now() < limit) {
        Engine::Core::MainLoopTurn();
        drawn = app.worldDrawn && !Engine::World::Session().firstStepPending ? drawn + 1 : 0;
    }
    if (drawn < 30) {
        app.mainLoopRunning = false;
        Engine::Core::Teardown();
        state.SkipWithError("the demo world was not drawn within a minute");
        return;
    }
    const double cpuBefore = Karnwick::Bench::ProcessCpuSeconds();
    const double serverBefore = Karnwick::Bench::OtherProcessCpuSeconds(display.server->Pid());
    for (auto _ : state)
        Engine::Core::MainLoopTurn();
    const double cpu = Karnwick::Bench::ProcessCpuSeconds() - cpuBefore;
    const double server = Karnwick::Bench::OtherProcessCpuSeconds(display.server->Pid()) - serverBefore;
    // Goal: 60 frames a second on eight cores.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Every thread of the process (the rasteriser's workers too) in CPU milliseconds a frame: the frame's
    // work, which a busy machine stretches in real time but changes little.
    const double frames = static_cast<double>(state.iterations());
    state.counters["process_cpu_ms_a_frame"] = 1000.0 * cpu / frames;
    // The X server's share: receiving each presented picture.
    state.counters["xserver_cpu_ms_a_frame"] = 1000.0 * server / frames;
    state.counters["width"] = vk::CurrentPresentation().extent.width;
    state.counters["height"] = vk::CurrentPresentation().extent.height;
    app.mainLoopRunning = false;
    Engine::Core::Teardown();
}
BENCHMARK(DemoWorldProgramFrames)->Unit(benchmark::kMillisecond)->Iterations(DemoFrames)->UseRealTime();

// Then, before lavapipe comes up (one backend at a time): the movie upload on the fake driver.
void MovieUpload1920x1080(benchmark::State& state) {
    TempFolder folder;
    FakeVulkan kit;
    if (!vk::Initialize(kit.Window())) {
        state.SkipWithError("the fake backend did not come up");
        return;
    }
    std::vector<std::uint8_t> pixels(std::size_t{MovieWidth} * MovieHeight * 4, 0x5A);
    Engine::Movies::MovieFrame movie{pixels.data(), MovieWidth, MovieHeight, 0, 1.0f};
    for (auto _ : state) {
        ++movie.serial; // a new picture every time
        benchmark::DoNotOptimize(vk::MoviePass::Upload(vk::Context(), VK_NULL_HANDLE, 0, movie));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
    vk::Shutdown();
}
BENCHMARK(MovieUpload1920x1080)->Unit(benchmark::kMicrosecond);

void MemcpyMovie(benchmark::State& state) {
    std::vector<std::uint8_t> pixels(std::size_t{MovieWidth} * MovieHeight * 4, 0x5A);
    std::vector<std::uint8_t> target(pixels.size());
    for (auto _ : state) {
        std::memcpy(target.data(), pixels.data(), pixels.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels.size()));
}
BENCHMARK(MemcpyMovie)->Unit(benchmark::kMicrosecond);

void UiFrame1280x720(benchmark::State& state) {
    RunFrames(state, UiFiller(TheLavapipeFrame().quads));
}
BENCHMARK(UiFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void EmptyUiFrame1280x720(benchmark::State& state) {
    RunFrames(state, {});
}
BENCHMARK(EmptyUiFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// A scene of 5,000 small triangles (a quarter each opaque, transparent, halo and lightmap batches, two
// records each) copied into the frame, checked, uploaded and drawn, with the empty UI frame.
void SceneFrame5kBatches1280x720(benchmark::State& state) {
    static const Engine::Render::SceneFrame synthetic = SceneFrameBuilder::Synthetic(5000, 1280, 720);
    RunFrames(state, {}, [](Engine::Render::SceneFrame& scene) {
        const std::uint32_t width = scene.width;
        const std::uint32_t height = scene.height;
        scene = synthetic;
        scene.width = width;
        scene.height = height;
    });
}
BENCHMARK(SceneFrame5kBatches1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scene build's frame of a world like the demo's drawn scene (a backdrop, an opaque box, a blended
// panel drawn depth-sorted and the player, each a cached quad with its material), built every frame by
// BuildSceneFrame, checked, uploaded and drawn with the empty UI frame.
void BuiltSceneFrame1280x720(benchmark::State& state) {
    static SceneKit* kit = [] {
        auto* world = new SceneKit(1); // kept to the end of the run
        world->Quad({0, -20, 0}, &world->NewMaterial(0xFF808080u, 0, SceneKit::ConstantColour));
        world->Quad({0, -10, -1}, &world->NewMaterial(0xFF4060A0u, 0, SceneKit::ConstantColour));
        world->Blended(world->Quad({3, -7, -1}, &world->NewMaterial(0xFF40A0FFu, 0, SceneKit::ConstantColour)));
        world->Quad({-3, -8, -1}, &world->NewMaterial(0xFFE0C040u, 0, SceneKit::ConstantColour));
        return world;
    }();
    RunFrames(state, {}, [](Engine::Render::SceneFrame& scene) { Engine::Render::BuildSceneFrame(&kit->World(), scene); });
}
BENCHMARK(BuiltSceneFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    const int code = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"UI-only 1280x720 frame (200 quads) against an empty UI frame on lavapipe",
          "UiFrame1280x720/real_time", "EmptyUiFrame1280x720/real_time"},
         {"5,000-batch scene frame at 1280x720 against an empty UI frame on lavapipe",
          "SceneFrame5kBatches1280x720/real_time", "EmptyUiFrame1280x720/real_time"},
         {"built four-object scene frame at 1280x720 against a UI-only frame on lavapipe",
          "BuiltSceneFrame1280x720/real_time", "UiFrame1280x720/real_time"},
         {"1920x1080 movie upload against memcpy of its bytes", "MovieUpload1920x1080", "MemcpyMovie"}});
    return code;
}
