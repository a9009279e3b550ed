// The demo's front end with a stored profile whose progress unlocks the second game's last videos, run as
// a player would under Xvfb: the extras page, the video gallery, and the credits, which play their two
// movies in turn and fade back to the extras page.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/ProgramRunProfile.h"
#include "support/TempFolder.h"
#include "support/VideoTree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ChangedShare;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

const std::string Vulkan = " [Vulkan]";
constexpr double SamePage = ProgramWindow::SamePage;

TEST(KarnwickExtras, TheVideoGalleryOpensAndTheCreditsPlayBothMoviesAndReturn) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path(), {.frontEnd = true});
    Karnwick::Testing::VideoTree(folder / "Video").Mp4("LOGOCRED.mp4", 4).Mp4("CREDITS.mp4", 4);
    // Word 1's bit 28 is unlock bit 60, which opens the gallery's videos 13 to 15; one save puts the main
    // menu's pointer on "LoadGame".
    Karnwick::Testing::WriteDemoProfile(folder.Path(), {0, 0x10000000u, 0, 0}, {{1, {2024, 5, 3, 16, 12, 30, 0}}});
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    const std::optional<TestImage> mainMenu = Karnwick::Testing::OpenDemoMainMenu(window, Vulkan);
    ASSERT_TRUE(mainMenu) << window.Log();

    // "LoadGame", "Options", "Back", then "ExtraFeatures".
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 3));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> extras = window.Settled(Vulkan, "extras-page-vulkan");
    ASSERT_TRUE(extras) << window.Log();
    EXPECT_GT(ChangedShare(*mainMenu, *extras), SamePage);
    // The pointer on the first entry, the video gallery.
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> gallery = window.Settled(Vulkan, "extras-video-gallery-vulkan");
    ASSERT_TRUE(gallery) << window.Log();
    EXPECT_GT(ChangedShare(*extras, *gallery), SamePage);
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    const std::optional<TestImage> again = window.Settled(Vulkan);
    ASSERT_TRUE(again) << window.Log();
    EXPECT_LT(ChangedShare(*extras, *again), SamePage) << "back on the extras page";

    // "Credits", the fourth entry: both movies, then the extras page again.
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 3));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    // The credits page covers the extras page (its black backdrop, then the movies) and, once both movies
    // have played, fades back to it. The log tells which movies played once the program has ended.
    const auto slow = Karnwick::Testing::ProgramSlowFactor();
    bool covered = false;
    for (int attempt = 0; attempt < 20 * slow && !covered && window.Running(); ++attempt) {
        const std::optional<TestImage> shot = Karnwick::Testing::ReadShot(window.Capture(Vulkan));
        covered = shot && ChangedShare(*extras, *shot) > SamePage;
    }
    ASSERT_TRUE(covered) << window.Log();
    std::optional<TestImage> returned;
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), Karnwick::Testing::StuckProgramWait(), [&] {
        returned = window.Settled(Vulkan);
        return returned && ChangedShare(*extras, *returned) < SamePage;
    })) << window.Log();
    EXPECT_EQ(window.Interrupt(), 0);
    const std::string log = window.Log();
    EXPECT_EQ(Karnwick::Testing::TwoMoviesOpened(log, "LOGOCRED.mp4", "CREDITS.mp4"), "") << log;
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

} // namespace
