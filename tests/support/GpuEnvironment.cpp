/*
 * Registers a Google Test environment that brings up the display, SDL, the window and the Vulkan
 * backend once before the tests, and takes them down after the last. SetUp leaves the outcome in
 * file-scope variables, which the static accessors hand out. The validation log is checked after
 * the bring-up, after each test and after the shutdown, so that a message is charged to the stage
 * in which it appeared.
 */
#include "support/GpuEnvironment.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/Window.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "render/vulkan/Vulkan.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"

#include <SDL.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>

namespace Karnwick::Testing {
namespace {

bool active = false;
std::string bringUpLog;

// Fails the running test (or the environment) for every line the validation layer wrote since the last
// look.
class ValidationLog {
public:
    // Opening the file for output empties it, so lines from an earlier run are not reported.
    explicit ValidationLog(std::string path) : path_(std::move(path)) { std::ofstream truncate(path_); }

    void Check(const char* when) {
        std::ifstream file(path_, std::ios::binary);
        // Reads the whole file each time and reports what lies past seen_: with 100 bytes seen and
        // 140 in the file, the last 40 are new.
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.size() < seen_)
            seen_ = 0; // the layer started the file again
        if (text.size() > seen_)
            ADD_FAILURE() << "the validation layer reported " << when << ":\n" << text.substr(seen_);
        seen_ = text.size();
    }

private:
    std::string path_;
    std::size_t seen_ = 0;
};

// Stays null when no log file is named, and the checks are then skipped.
std::unique_ptr<ValidationLog> validation;

// Google Test sends end events to listeners in reverse order of their adding, so this one,
// appended last, runs before the default printer and its failure still counts in the printed
// result.
class ValidationListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        if (validation)
            validation->Check((std::string("during ") + test.test_suite_name() + "." + test.name()).c_str());
    }
};

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* log = std::getenv("KARNWICK_GPU_VALIDATION_LOG"))
            validation = std::make_unique<ValidationLog>(log);
        // An empty value counts as unset. DISPLAY and the SDL video driver must be set before SDL
        // starts, which reads them then.
        const char* display = std::getenv("KARNWICK_GPU_DISPLAY");
        if (display && *display) {
            ::setenv("DISPLAY", display, 1);
        } else {
            ASSERT_TRUE(XvfbServer::Available()) << "the GPU tests need Xvfb or KARNWICK_GPU_DISPLAY";
            server_ = std::make_unique<XvfbServer>("1024x768x24");
            ASSERT_TRUE(server_->Running());
            ::setenv("DISPLAY", server_->Display().c_str(), 1);
        }
        ::setenv("SDL_VIDEODRIVER", "x11", 1);

        // The bring-up's log and pipeline-cache folder: a folder of the run, entered only here.
        folder_ = std::make_unique<TempFolder>(/*enter=*/false);
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder_->Path());
        ASSERT_TRUE(Engine::Log::Open());
        Engine::Core::App() = {};
        Engine::Config::CurrentSettings() = {};
        // Each step needs the one before it, so the chain stops at the first failure. The
        // assertion on the result waits until the log is read and the working directory restored,
        // so that a failure can show the log.
        const bool sdl = Engine::Platform::InitializeSdl() && Engine::Config::InitializeVideoConfiguration();
        Engine::Config::VideoSettings& video = Engine::Config::CurrentSettings().video;
        video.displayMode = 0;
        video.width = 256;
        video.height = 192;
        // The leak checker names the module of each allocation at exit, but the Vulkan loader unloads
        // the validation layer and the driver when the instance goes: they stay mapped for the process,
        // so that tests/gpu-lsan.supp can name them.
        for (const char* library : {"libVkLayer_khronos_validation.so", "libvulkan_lvp.so"})
            ::dlopen(library, RTLD_NOW | RTLD_NODELETE);
        const bool window = sdl && Engine::Platform::CreateMainWindow();
        active = window && Engine::Render::Vulkan::Initialize(Engine::Platform::MainWindow());
        Engine::Log::Close();
        bringUpLog = ReadLog();
        std::filesystem::current_path(previous);
        std::printf("GPU environment: %s\n%s", active ? "the Vulkan backend is up" : "bring-up FAILED",
                    bringUpLog.c_str());
        ASSERT_TRUE(active) << "the Vulkan backend did not come up on this display:\n" << bringUpLog;
        if (validation)
            validation->Check("while the backend came up");
    }

    void TearDown() override {
        // Cleared first, so Active() no longer reports a backend that is going down.
        active = false;
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(folder_->Path());
        Engine::Log::Open();
        // Undoes the bring-up in reverse: the backend uses the window, the window needs SDL, and
        // the private X server goes last of all.
        Engine::Render::Vulkan::Shutdown();
        Engine::Platform::DestroyMainWindow();
        Engine::Config::ShutdownSettings();
        Engine::Platform::QuitSdl();
        Engine::Log::Close();
        const std::string log = ReadLog();
        std::filesystem::current_path(previous);
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
        EXPECT_EQ(log.find("[warn]"), std::string::npos) << log;
        if (validation)
            validation->Check("while the backend went down");
        folder_.reset();
        server_.reset();
    }

private:
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<TempFolder> folder_;
};

} // namespace

// Has to run before RUN_ALL_TESTS. Google Test takes ownership of both objects, so nothing here
// deletes them.
void GpuEnvironment::InstallIfRequested() {
    const char* requested = std::getenv("KARNWICK_GPU_TESTS");
    if (!requested || !*requested)
        return;
    ::testing::AddGlobalTestEnvironment(new Environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ValidationListener);
}

bool GpuEnvironment::Active() {
    return active;
}

const std::string& GpuEnvironment::BringUpLog() {
    return bringUpLog;
}

} // namespace Karnwick::Testing
