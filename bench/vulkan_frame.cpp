// The Vulkan frame's costs. On lavapipe under a private Xvfb: a UI-only 1280x720 frame (200 textured
// quads from 8 textures, uploaded, drawn, calibrated and presented) and a frame of a 5,000-batch scene,
// each against the same frame with an empty UI frame (acquire, clear, display pass and present only: the
// floor of every frame); a small scene built from a world by the scene build against the UI-only frame. On the fake driver
// of the tests: the host side of a 1920x1080 movie picture's upload (the copy into the staging buffer
// and the recorded transfer) against memcpy of the same bytes.
#include "TimeRatio.h"
#include "core/Log.h"
#include "core/Window.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "render/SceneBuild.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/Vulkan.h"
#include "support/FakeVulkan.h"
#include "support/SceneFrameBuilder.h"
#include "support/SceneKit.h"
#include "support/TempFolder.h"
#include "support/TestSwapchain.h"
#include "support/TextureSources.h"
#include "support/UiFrameBuilder.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
using namespace Karnwick::Testing;

constexpr std::uint32_t MovieWidth = 1920;
constexpr std::uint32_t MovieHeight = 1080;

// The backend on lavapipe in a 1280x720 window of a private X server; null when it cannot come up.
struct LavapipeFrame {
    std::unique_ptr<XvfbServer> server;
    std::unique_ptr<TempFolder> folder;
    std::vector<std::vector<std::uint8_t>> textures;
    std::vector<UiQuad> quads;
    bool up = false;

    LavapipeFrame() {
        std::string icd;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", error))
            if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
                icd = entry.path().string();
        if (icd.empty() || !XvfbServer::Available())
            return;
        server = std::make_unique<XvfbServer>("1600x900x24");
        if (!server->Running())
            return;
        ::setenv("DISPLAY", server->Display().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("VK_ICD_FILENAMES", icd.c_str(), 1);
        folder = std::make_unique<TempFolder>();
        Engine::Log::Open();
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        if (!Engine::Platform::InitializeSdl() || !Engine::Config::InitializeVideoConfiguration())
            return;
        video.displayMode = 0;
        video.width = 1280;
        video.height = 720;
        if (!Engine::Platform::CreateMainWindow() || !vk::Initialize(Engine::Platform::MainWindow()))
            return;
        up = BuildTestSwapchain({1280, 720}, true, VK_PRESENT_MODE_IMMEDIATE_KHR);
        for (std::uint32_t t = 0; t < 8; ++t)
            textures.emplace_back(64 * 64 * 4, static_cast<std::uint8_t>(0x20 * t + 0x10));
        for (std::uint32_t i = 0; i < 200; ++i) {
            const float x = static_cast<float>(i % 20) / 20.0f;
            const float y = static_cast<float>(i / 20) / 10.0f;
            quads.push_back({TextureSourceOf(textures[i % 8], 64, 64, 1, vk::PixelB8G8R8A8), x, y, x + 0.04f,
                             y + 0.08f, 0xC0FFFFFFu});
        }
    }
    ~LavapipeFrame() {
        if (up)
            DestroyTestSwapchain();
        vk::Shutdown();
        Engine::Platform::DestroyMainWindow();
        Engine::Config::ShutdownSettings();
        Engine::Platform::QuitSdl();
        Engine::Log::Close();
    }
};

LavapipeFrame& TheLavapipeFrame() {
    static LavapipeFrame frame;
    return frame;
}

void RunFrames(benchmark::State& state, const Engine::Render::UIFrameBuilder& ui,
               const Engine::Render::SceneFrameBuilder& scene = {}) {
    if (!TheLavapipeFrame().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    // The first frames upload the textures and make the composed images: not timed.
    for (int frame = 0; frame < 4; ++frame)
        vk::RenderFrame(true, nullptr, ui, scene);
    for (auto _ : state)
        if (!vk::RenderFrame(true, nullptr, ui, scene))
            state.SkipWithError("the frame failed");
    vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
}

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

// The movie upload on the fake driver, in a backend of its own (started after the lavapipe runs).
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
