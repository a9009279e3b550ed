/*
 * Checks the display queries on SDL's dummy driver: listing, names, desktop and fullscreen modes,
 * the closest mode, and the link between windows and displays. Ids are one above SDL's index,
 * which leaves 0 free to mean no display. A query returns whether it succeeded and writes its
 * result into an argument; the name and the id list must stay untouched when it fails. The last
 * test stands outside the fixture because it needs video to be off.
 */
#include "core/platform/Displays.h"
#include "core/platform/Sdl.h"

#include "support/SdlSession.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace Engine::Platform;
using Karnwick::Testing::SdlSession;

namespace {

// SDL's dummy video driver has one display with one mode, 1024x768.
class PlatformDisplaysTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdl.Ok()) << sdl.Error(); }
    SdlSession sdl;
};

TEST_F(PlatformDisplaysTest, IdsAreIndexPlusOne) {
    std::vector<DisplayId> ids;
    ASSERT_TRUE(GetDisplays(ids)) << LastError();
    ASSERT_EQ(ids, std::vector<DisplayId>{1});
    std::string name;
    ASSERT_TRUE(GetDisplayName(1, name)) << LastError();
    EXPECT_FALSE(name.empty());
}

TEST_F(PlatformDisplaysTest, DesktopAndFullscreenModes) {
    DisplayMode desktop;
    ASSERT_TRUE(GetDesktopMode(1, desktop)) << LastError();
    EXPECT_EQ(desktop.width, 1024);
    EXPECT_EQ(desktop.height, 768);

    std::vector<DisplayMode> modes;
    ASSERT_TRUE(GetFullscreenModes(1, modes)) << LastError();
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes.front().width, 1024);
    EXPECT_EQ(modes.front().height, 768);
}

TEST_F(PlatformDisplaysTest, ClosestFullscreenMode) {
    DisplayMode mode;
    ASSERT_TRUE(GetClosestFullscreenMode(1, 1024, 768, 0, mode)) << LastError();
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    // A smaller size finds the smallest mode that holds it, not an exact one.
    ASSERT_TRUE(GetClosestFullscreenMode(1, 800, 600, 0, mode)) << LastError();
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    // No mode can hold 1920x1080, so the call fails instead of settling for the smaller 1024x768.
    EXPECT_FALSE(GetClosestFullscreenMode(1, 1920, 1080, 0, mode));
    EXPECT_STRNE(LastError(), "");
}

TEST_F(PlatformDisplaysTest, IdsSdlDoesNotListFail) {
    // Below, just above and far beyond the one valid id. Turned into an index by subtracting one,
    // 0 would wrap or go negative, so it has to be refused first.
    for (DisplayId id : {DisplayId{0}, DisplayId{2}, DisplayId{0xFFFFFFFF}}) {
        // Preset so that a cleared or overwritten output shows.
        std::string name = "kept";
        EXPECT_FALSE(GetDisplayName(id, name)) << id;
        EXPECT_EQ(name, "kept");
        DisplayMode mode;
        EXPECT_FALSE(GetDesktopMode(id, mode)) << id;
        std::vector<DisplayMode> modes;
        EXPECT_FALSE(GetFullscreenModes(id, modes)) << id;
        EXPECT_FALSE(GetClosestFullscreenMode(id, 640, 480, 0, mode)) << id;
    }
}

TEST_F(PlatformDisplaysTest, WindowIsOnItsDisplay) {
    // Id 1 has to become index 0 in SDL's position value.
    EXPECT_EQ(CenteredOnDisplay(1), static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(0)));
    SDL_Window* window =
        SDL_CreateWindow("t", CenteredOnDisplay(1), CenteredOnDisplay(1), 640, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << LastError();
    EXPECT_EQ(DisplayForWindow(window), 1u);
    SDL_DestroyWindow(window);
    EXPECT_EQ(DisplayForWindow(nullptr), 0u);
}

TEST(DisplaysWithoutVideoTest, EnumerationFails) {
    // Guards the premise: with video still running from elsewhere, the listing would succeed and
    // the checks below would point at the wrong cause.
    ASSERT_FALSE(VideoInitialized());
    // The display here would be id 1, so a 7 found afterwards shows that the list was neither
    // cleared nor filled.
    std::vector<DisplayId> ids{7};
    EXPECT_FALSE(GetDisplays(ids));
    EXPECT_EQ(ids, std::vector<DisplayId>{7});
    EXPECT_STRNE(LastError(), "");
}

} // namespace
