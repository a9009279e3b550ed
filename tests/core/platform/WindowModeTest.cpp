/*
 * Checks how a window moves between windowed, exclusive and borderless fullscreen. Two calls share
 * the work: the mode picks the kind, an exact mode for exclusive and null for borderless, and the
 * switch turns fullscreen on or off. Setting a mode leaves a windowed window as it is, but takes
 * effect at once on a fullscreen one. The outcome is read back from SDL's own window flags.
 */
#include "core/platform/WindowMode.h"
#include "core/platform/Displays.h"
#include "core/platform/Sdl.h"

#include "support/SdlSession.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Engine::Platform;
using Karnwick::Testing::SdlSession;

namespace {

class WindowModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.Ok()) << sdl.Error();
        window = SDL_CreateWindow("t", CenteredOnDisplay(1), CenteredOnDisplay(1), 640, 480, 0);
        ASSERT_NE(window, nullptr) << LastError();
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, and the window may then be null.
        if (window)
            SDL_DestroyWindow(window);
    }
    // SDL_WINDOW_FULLSCREEN_DESKTOP holds the SDL_WINDOW_FULLSCREEN bit and one more, so this mask
    // tells three states apart: 0 is windowed, the first bit alone exclusive, both bits
    // borderless. Masking with SDL_WINDOW_FULLSCREEN would make the last two look alike.
    Uint32 FullscreenFlags() const { return SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP; }

    SdlSession sdl;
    SDL_Window* window = nullptr;
};

TEST_F(WindowModeTest, ExactModeGivesExclusiveFullscreen) {
    DisplayMode mode;
    ASSERT_TRUE(GetClosestFullscreenMode(1, 1024, 768, 0, mode)) << LastError();
    ASSERT_TRUE(SetWindowFullscreenMode(window, &mode)) << LastError();
    EXPECT_EQ(FullscreenFlags(), 0u);
    ASSERT_TRUE(SetWindowFullscreen(window, true)) << LastError();
    EXPECT_TRUE(SyncWindow(window));
    EXPECT_EQ(FullscreenFlags(), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN));
    SDL_DisplayMode applied{};
    // SDL reports success as 0 here, unlike the engine's calls, which return true.
    ASSERT_EQ(SDL_GetWindowDisplayMode(window, &applied), 0) << LastError();
    EXPECT_EQ(applied.w, 1024);
    EXPECT_EQ(applied.h, 768);

    ASSERT_TRUE(SetWindowFullscreen(window, false)) << LastError();
    EXPECT_EQ(FullscreenFlags(), 0u);
}

TEST_F(WindowModeTest, NoModeGivesBorderlessFullscreenAndSwitchesAFullscreenWindow) {
    ASSERT_TRUE(SetWindowFullscreenMode(window, nullptr)) << LastError();
    ASSERT_TRUE(SetWindowFullscreen(window, true)) << LastError();
    EXPECT_EQ(FullscreenFlags(), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));

    // Setting an exact mode while fullscreen switches to exclusive fullscreen, and clearing it back.
    DisplayMode mode;
    // The desktop's own mode has the size that borderless fullscreen has, so the flags are what
    // tells the two kinds apart.
    ASSERT_TRUE(GetDesktopMode(1, mode)) << LastError();
    ASSERT_TRUE(SetWindowFullscreenMode(window, &mode)) << LastError();
    EXPECT_EQ(FullscreenFlags(), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN));
    ASSERT_TRUE(SetWindowFullscreenMode(window, nullptr)) << LastError();
    EXPECT_EQ(FullscreenFlags(), static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
}

TEST_F(WindowModeTest, NullWindowFails) {
    EXPECT_FALSE(SetWindowFullscreenMode(nullptr, nullptr));
    EXPECT_FALSE(SetWindowFullscreen(nullptr, true));
    EXPECT_FALSE(SyncWindow(nullptr));
}

} // namespace
