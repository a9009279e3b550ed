// The Vulkan backend on lavapipe in a 1280x720 window of a private X server, shared by the Vulkan frame
// benchmarks: brought up on first use, with 200 UI quads from 8 textures ready; `up` is false when
// lavapipe or Xvfb is not available. RunFrames draws four untimed frames, then the timed ones.
#pragma once

#include "core/Log.h"
#include "core/Window.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/Vulkan.h"
#include "support/TempFolder.h"
#include "support/TestSwapchain.h"
#include "support/TextureSources.h"
#include "support/UiFrameBuilder.h"
#include "support/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Bench {

// The backend on lavapipe in a 1280x720 window of a private X server; null when it cannot come up.
struct LavapipeFrame {
    using UiQuad = Karnwick::Testing::UiQuad;
    using XvfbServer = Karnwick::Testing::XvfbServer;
    using TempFolder = Karnwick::Testing::TempFolder;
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
        if (!Engine::Platform::CreateMainWindow() ||
            !Engine::Render::Vulkan::Initialize(Engine::Platform::MainWindow()))
            return;
        up = Karnwick::Testing::BuildTestSwapchain({1280, 720}, true, VK_PRESENT_MODE_IMMEDIATE_KHR);
        for (std::uint32_t t = 0; t < 8; ++t)
            textures.emplace_back(64 * 64 * 4, static_cast<std::uint8_t>(0x20 * t + 0x10));
        for (std::uint32_t i = 0; i < 200; ++i) {
            const float x = static_cast<float>(i % 20) / 20.0f;
            const float y = static_cast<float>(i / 20) / 10.0f;
            quads.push_back({Karnwick::Testing::TextureSourceOf(textures[i % 8], 64, 64, 1,
                                                                Engine::Render::Vulkan::PixelB8G8R8A8),
                             x, y, x + 0.04f, y + 0.08f, 0xC0FFFFFFu});
        }
    }
    ~LavapipeFrame() {
        if (up)
            Karnwick::Testing::DestroyTestSwapchain();
        Engine::Render::Vulkan::Shutdown();
        Engine::Platform::DestroyMainWindow();
        Engine::Config::ShutdownSettings();
        Engine::Platform::QuitSdl();
        Engine::Log::Close();
    }
};

inline LavapipeFrame& TheLavapipeFrame() {
    static LavapipeFrame frame;
    return frame;
}

inline void RunFrames(benchmark::State& state, const Engine::Render::UIFrameBuilder& ui,
                      const Engine::Render::SceneFrameBuilder& scene = {}) {
    if (!TheLavapipeFrame().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    // The first frames upload the textures and make the composed images: not timed.
    for (int frame = 0; frame < 4; ++frame)
        Engine::Render::Vulkan::RenderFrame(true, nullptr, ui, scene);
    for (auto _ : state)
        if (!Engine::Render::Vulkan::RenderFrame(true, nullptr, ui, scene))
            state.SkipWithError("the frame failed");
    Engine::Render::Vulkan::Context().deviceTable.vkDeviceWaitIdle(Engine::Render::Vulkan::Context().device);
}

} // namespace Karnwick::Bench
