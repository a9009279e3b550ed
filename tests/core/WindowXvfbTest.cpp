/*
 * Checks window creation and resizing on an X server started for the test. The server must run
 * before DISPLAY names it, and both variables must be set before SDL starts, since SDL reads them
 * when it picks and opens its video driver.
 */
#include "core/Window.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"
#include "support/GameConfigScope.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Engine;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::ScopedEnvironment;
using Karnwick::Testing::TempFolder;
using Karnwick::Testing::XvfbServer;

namespace {

// The window on a real X server: the pixel size the window system gives it is what was asked for.
TEST(WindowXvfbTest, RealWindowHasTheRequestedPixelSize) {
    const Karnwick::Testing::GameConfigScope gameConfig;
    // Without the server program the test is skipped and does not count as a failure.
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("1280x1024x24");
    ASSERT_TRUE(server.Running());
    const ScopedEnvironment display("DISPLAY", server.Display());
    const ScopedEnvironment driver("SDL_VIDEODRIVER", "x11");

    TempFolder folder;
    ASSERT_TRUE(Log::Open());
    Core::App() = {};
    Config::CurrentSettings() = {};
    ASSERT_TRUE(Platform::InitializeSdl()) << SDL_GetError();
    // Makes sure that SDL really uses X, as the sizes below would otherwise say nothing about it.
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ASSERT_TRUE(Config::InitializeVideoConfiguration());
    // With the settings just reset, start-up takes the desktop size, which is the screen size
    // given to the server.
    EXPECT_EQ(Config::CurrentSettings().video.width, 1280);
    EXPECT_EQ(Config::CurrentSettings().video.height, 1024);

    // Windowed mode has to be set before creation, or the requested size would give way to the
    // desktop's.
    Config::CurrentSettings().video.displayMode = 0;
    Config::CurrentSettings().video.width = 800;
    Config::CurrentSettings().video.height = 600;
    EXPECT_TRUE(Platform::CreateMainWindow());
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(Platform::MainWindow(), &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_TRUE(Platform::ApplyDisplayMode(1024, 768));
    SDL_GetWindowSizeInPixels(Platform::MainWindow(), &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);

    // The window and SDL are closed while the server still runs, as it ends only with the scope.
    // The log is closed last, so that its buffered lines are in the file before it is read.
    Platform::DestroyMainWindow();
    Config::ShutdownSettings();
    Platform::QuitSdl();
    Log::Close();
    const std::string log = ReadLog();
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

} // namespace
