/*
 * Creates, resizes and destroys the main window through SDL and checks its pixel size, fullscreen
 * flag, title, cursor and log lines. The tests put the display mode, display and size into the
 * shared settings, and CreateMainWindow works from those. ApplyDisplayMode takes the size as
 * arguments but still reads the mode and display from the settings. Mode 0 is windowed, 1
 * exclusive fullscreen and 2 borderless at the desktop size.
 */
#include "core/Window.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/config/Displays.h"
#include "core/config/Settings.h"
#include "support/TempFolder.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Engine;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::TempFolder;

namespace {

// The dummy driver has no Vulkan: the window is made without it, with this line.
const std::string NoVulkan =
    "[info] platform: SDL window created without Vulkan: Vulkan support is either not "
    "configured in SDL or not available in current SDL video driver (dummy) or platform\n";

// SDL's dummy video driver (ctest sets SDL_VIDEODRIVER=dummy): one display with one 1024x768 mode.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Log::Open());
        Core::App() = {};
        Config::CurrentSettings() = {};
        // SDL has to run before the video configuration, which asks it for the displays. The
        // shared state is reset first because it outlives each test.
        ASSERT_TRUE(Platform::InitializeSdl());
        ASSERT_TRUE(Config::InitializeVideoConfiguration());
        // Reads and discards the start-up lines, so a test sees only what it caused itself.
        LogText();
    }
    void TearDown() override {
        // The window goes before SDL shuts down. This also removes a window left by a test whose
        // creation call returned false.
        Platform::DestroyMainWindow();
        Config::ShutdownSettings();
        Platform::QuitSdl();
        Log::Close();
        Config::CurrentSettings() = {};
        Core::App() = {};
    }
    std::string LogText() {
        // Closing writes the buffered lines to the file, and opening again starts an empty one.
        // Each call therefore returns only the lines since the call before.
        Log::Close();
        const std::string text = ReadLog();
        EXPECT_TRUE(Log::Open());
        return text;
    }
    Config::VideoSettings& Video() { return Config::CurrentSettings().video; }
    static std::pair<int, int> PixelSize() {
        int w = 0;
        int h = 0;
        // Asks for pixels, because SDL's plain window size is in screen units, which can differ on
        // high-density displays.
        SDL_GetWindowSizeInPixels(Platform::MainWindow(), &w, &h);
        return {w, h};
    }
    static bool Fullscreen() {
        // SDL's desktop fullscreen value contains this bit too, so the result is true for both
        // exclusive and borderless mode.
        return (SDL_GetWindowFlags(Platform::MainWindow()) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    TempFolder folder;
};

TEST_F(WindowTest, StartsBorderlessAtTheDesktopSize) {
    EXPECT_EQ(Video().displayMode, 2);
    EXPECT_EQ(Video().displayId, 1u);
    // The title is chosen when the window is created, so the game has to be set before.
    Core::App().gameIndex = 1;
    ASSERT_TRUE(Platform::CreateMainWindow());
    ASSERT_NE(Platform::MainWindow(), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(Platform::MainWindow()), "Orvandel: Vorthane");
    EXPECT_EQ(PixelSize(), std::make_pair(Video().width, Video().height));
    EXPECT_TRUE(Fullscreen());
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_FALSE(Platform::CreateMainWindow()); // only one
    // Without Vulkan in the driver, creation falls back to a plain window and still succeeds.
    EXPECT_EQ(SDL_GetWindowFlags(Platform::MainWindow()) & SDL_WINDOW_VULKAN, 0u);
    EXPECT_EQ(LogText(), NoVulkan);
}

TEST_F(WindowTest, WindowedAtTheRequestedSize) {
    Video().displayMode = 0;
    Video().width = 800;
    Video().height = 600;
    ASSERT_TRUE(Platform::CreateMainWindow());
    EXPECT_EQ(PixelSize(), std::make_pair(800, 600));
    EXPECT_FALSE(Fullscreen());
    EXPECT_TRUE(Platform::ApplyDisplayMode(640, 480));
    EXPECT_EQ(PixelSize(), std::make_pair(640, 480));
    // A zero or negative side is refused.
    EXPECT_FALSE(Platform::ApplyDisplayMode(0, 480));
    EXPECT_FALSE(Platform::ApplyDisplayMode(640, -1));
}

TEST_F(WindowTest, ExclusiveFullscreenNeedsAnExactMode) {
    // The sizes are sorted in rising order, so the last is the largest, and taking it from the
    // list guarantees an exact match.
    const Config::ModeSize mode = Config::Displays().front().sizes.back();
    Video().displayMode = 1;
    Video().width = mode.width;
    Video().height = mode.height;
    ASSERT_TRUE(Platform::CreateMainWindow());
    EXPECT_TRUE(Fullscreen());
    EXPECT_EQ(PixelSize(), std::make_pair(mode.width, mode.height));
    EXPECT_EQ(LogText(), NoVulkan);

    // With the 1024x768 mode this asks for 1018x768, which no mode offers. The call reports the
    // error and the window keeps its old size.
    EXPECT_FALSE(Platform::ApplyDisplayMode(mode.width - 6, mode.height));
    EXPECT_EQ(LogText(),
              Log::Format("[error] platform: SDL display 1 has no exact fullscreen mode for %dx%d\n",
                          mode.width - 6, mode.height));
    EXPECT_EQ(PixelSize(), std::make_pair(mode.width, mode.height));
}

TEST_F(WindowTest, FullscreenBackToWindowed) {
    Video().displayMode = 1;
    Video().width = Config::Displays().front().sizes.back().width;
    Video().height = Config::Displays().front().sizes.back().height;
    ASSERT_TRUE(Platform::CreateMainWindow());
    ASSERT_TRUE(Fullscreen());
    // The mode is read from the settings at each call, so it has to change before
    // ApplyDisplayMode.
    Video().displayMode = 0;
    EXPECT_TRUE(Platform::ApplyDisplayMode(640, 400));
    EXPECT_FALSE(Fullscreen());
    EXPECT_EQ(PixelSize(), std::make_pair(640, 400));
    Video().displayMode = 2;
    EXPECT_TRUE(Platform::ApplyDisplayMode(Video().width, Video().height));
    EXPECT_TRUE(Fullscreen());
}

TEST_F(WindowTest, MissingDisplayIsReported) {
    Video().displayMode = 0;
    Video().width = 320;
    Video().height = 200;
    ASSERT_TRUE(Platform::CreateMainWindow());
    // An unknown display is an error here, whereas start-up falls back to the first display.
    Video().displayId = 5;
    EXPECT_FALSE(Platform::ApplyDisplayMode(320, 200));
    EXPECT_EQ(LogText(), NoVulkan + "[error] platform: configured SDL display 5 is not available\n");
}

TEST_F(WindowTest, FailedModeKeepsTheWindow) {
    Video().displayMode = 1;
    Video().width = 333;
    Video().height = 222;
    EXPECT_FALSE(Platform::CreateMainWindow());
    // False does not mean that there is no window: it was made before the mode failed, and it
    // stays until it is destroyed.
    EXPECT_NE(Platform::MainWindow(), nullptr);
    EXPECT_EQ(LogText(),
              NoVulkan + "[error] platform: SDL display 1 has no exact fullscreen mode for 333x222\n");
}

TEST_F(WindowTest, CursorVisibility) {
    Platform::SetCursorVisible(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // Showing twice and hiding once must end hidden, so the calls set a state and are not counted.
    Platform::SetCursorVisible(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    Platform::SetCursorVisible(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(LogText(), "");
}

TEST(WindowTitleTest, ByGame) {
    EXPECT_EQ(Platform::MainWindowTitle(0), "Orvandel: The Hollowmere");
    EXPECT_EQ(Platform::MainWindowTitle(2), "Orvandel: The Caldreth");
    EXPECT_EQ(Platform::MainWindowTitle(7), "Orvandel: Unknown");
}

} // namespace
