// The multiplayer pages of the race folder (karnwick_demo_data --races) run as a player runs them under
// Xvfb: a new profile, the main menu's extra features, the multiplayer root, then the host page and back.
// From the host page on, the multiplayer pages ignore the screenshot key (F12), so the pictures are read
// from the X server; the program keeps drawing them, and F12 takes pictures again on the root.
#include "support/ProgramRun.h"
#include "support/ProgramSteps.h"
#include "support/RaceFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ChangedShare;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

const std::string Vulkan = " [Vulkan]";

std::optional<TestImage> NextPage(ProgramWindow& window, const TestImage& before,
                                  std::initializer_list<const char*> keys, const std::string& name) {
    return Karnwick::Testing::NextShownPage(window, Vulkan, before, keys, Karnwick::Testing::RaceFolderPages,
                                            name);
}

TEST(KarnwickMultiplayerPages, TheHostPageKeepsBeingDrawnAndEscapeReturnsToTheRoot) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteRaceFolder(folder.Path());
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    ASSERT_TRUE(window.Started()) << window.Log();
    const std::optional<TestImage> root =
        Karnwick::Testing::OpenMultiplayerRoot(window, Vulkan, "Ann", "multiplayer-root");
    ASSERT_TRUE(root) << window.Log();
    ASSERT_FALSE(window.Capture(Vulkan).empty()) << "F12 takes a picture of the root";

    // Solo, then Host: the host page (Internet, LAN) is drawn and settles.
    const std::optional<TestImage> host = NextPage(window, *root, {"Down", "Return"}, "multiplayer-host");
    ASSERT_TRUE(host) << window.Log();
    // F12 there takes no picture; Escape goes back to the root, where it takes one again.
    ASSERT_TRUE(window.Press(Vulkan, "F12"));
    const std::optional<TestImage> back = NextPage(window, *host, {"Escape"}, "multiplayer-root-again");
    ASSERT_TRUE(back) << window.Log();
    EXPECT_LT(ChangedShare(*root, *back), ChangedShare(*root, *host)) << "the root again";
    ASSERT_FALSE(window.Capture(Vulkan).empty()) << "F12 takes a picture of the root again";
    std::size_t shots = 0;
    Karnwick::Testing::NewestShot(folder.Path(), shots);
    EXPECT_EQ(shots, 2u) << "one picture on the root before, one after, none on the host page";

    EXPECT_EQ(window.Interrupt(), 0);
    const std::string log = window.Log();
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

} // namespace
