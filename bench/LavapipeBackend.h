// The Vulkan backend on lavapipe in a window of a private X server (1280x720 unless asked otherwise),
// for the frame benchmarks; `up` is false when lavapipe or Xvfb is missing or the backend does not come up.
// The display, video driver and driver list it sets are put back when it ends, so later benchmarks of the
// same run find the environment they started with.
#pragma once

#include "core/Log.h"
#include "core/Window.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "core/platform/HeapRetention.h"
#include "render/vulkan/Vulkan.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestSwapchain.h"
#include "support/XvfbServer.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Karnwick::Bench {

// A private X server with lavapipe as the only Vulkan driver and SDL on X11, for as long as it lives;
// `up` is false when lavapipe or Xvfb is missing.
struct LavapipeDisplay {
    std::optional<Testing::ScopedEnvironment> display, videoDriver, driverList;
    std::unique_ptr<Testing::XvfbServer> server;
    bool up = false;

    LavapipeDisplay() {
        std::string icd;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d", error))
            if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
                icd = entry.path().string();
        if (icd.empty() || !Testing::XvfbServer::Available())
            return;
        // The program keeps freed heap memory from its start (app/Main.cpp); frames measured here do too.
        Engine::Platform::RetainFreedHeapMemory();
        server = std::make_unique<Testing::XvfbServer>("1600x900x24");
        if (!server->Running())
            return;
        display.emplace("DISPLAY", server->Display());
        videoDriver.emplace("SDL_VIDEODRIVER", "x11");
        driverList.emplace("VK_ICD_FILENAMES", icd);
        up = true;
    }
    LavapipeDisplay(const LavapipeDisplay&) = delete;
    LavapipeDisplay& operator=(const LavapipeDisplay&) = delete;
};

struct LavapipeBackend {
    LavapipeDisplay environment;
    std::unique_ptr<Testing::TempFolder> folder;
    bool up = false;

    explicit LavapipeBackend(std::uint32_t width = 1280, std::uint32_t height = 720) {
        if (!environment.up)
            return;
        folder = std::make_unique<Testing::TempFolder>();
        Engine::Log::Open();
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        if (!Engine::Platform::InitializeSdl() || !Engine::Config::InitializeVideoConfiguration())
            return;
        video.displayMode = 0;
        video.width = static_cast<std::int32_t>(width);
        video.height = static_cast<std::int32_t>(height);
        if (!Engine::Platform::CreateMainWindow() ||
            !Engine::Render::Vulkan::Initialize(Engine::Platform::MainWindow()))
            return;
        up = Testing::BuildTestSwapchain({width, height}, true, VK_PRESENT_MODE_IMMEDIATE_KHR);
    }
    ~LavapipeBackend() {
        if (up)
            Testing::DestroyTestSwapchain();
        Engine::Render::Vulkan::Shutdown();
        Engine::Platform::DestroyMainWindow();
        Engine::Config::ShutdownSettings();
        Engine::Platform::QuitSdl();
        Engine::Log::Close();
    }
    LavapipeBackend(const LavapipeBackend&) = delete;
    LavapipeBackend& operator=(const LavapipeBackend&) = delete;
};

} // namespace Karnwick::Bench
