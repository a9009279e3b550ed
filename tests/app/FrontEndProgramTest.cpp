// The front-end demo (karnwick_demo_data --front-end) run as a player would under Xvfb: the program
// starts into the profile pages, a profile typed into the new-profile page is written and opens the main
// menu, drawn through Vulkan and, after F2, through Direct3D 9; a second run starts on the profile list.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ChangedShare;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

constexpr double SamePage = ProgramWindow::SamePage;

// The log of a clean run: no warning, error or critical line.
void ExpectCleanLog(const std::string& log) {
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

TEST(KarnwickFrontEnd, ANewProfileOpensTheMainMenuUnderBothRenderersAndTheNextRunListsIt) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path(), {.frontEnd = true});
    const std::filesystem::path profile = folder / "VURVTHProfiles" / "Demo" / "Profile.DAT";
    std::optional<TestImage> newProfile, mainMenu;
    {
        ProgramWindow window(KARNWICK_BINARY, folder.Path());
        ASSERT_TRUE(window.Started()) << window.Log();
        // Without profiles the start world's UI command 4 opens the new-profile page.
        newProfile = window.Settled(" [Vulkan]", "front-end-new-profile-vulkan");
        ASSERT_TRUE(newProfile) << window.Log();
        EXPECT_FALSE(std::filesystem::exists(profile));
        // The name field has the focus: the typed name and Return create the profile.
        ASSERT_TRUE(window.Type(" [Vulkan]", "Demo"));
        ASSERT_TRUE(window.Press(" [Vulkan]", "Return"));
        EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(
            window.Pid(), std::chrono::seconds(10 * Karnwick::Testing::ProgramSlowFactor()),
            [&] { return std::filesystem::exists(profile); }))
            << window.Log();
        mainMenu = window.Settled(" [Vulkan]", "front-end-main-menu-vulkan");
        ASSERT_TRUE(mainMenu) << window.Log();
        EXPECT_GT(ChangedShare(*newProfile, *mainMenu), SamePage) << "the main menu replaced the page";
        // F2: Direct3D 9 draws the main menu; the title then ends in " [DX9]".
        ASSERT_TRUE(window.Press(" [Vulkan]", "F2"));
        EXPECT_TRUE(window.Settled(" [DX9]", "front-end-main-menu-dx9")) << window.Log();
        EXPECT_EQ(window.Interrupt(), 0);
        const std::string log = window.Log();
        EXPECT_NE(log.find("[info] render: D3D9 device up - "), std::string::npos) << log;
        ExpectCleanLog(log);
    }
    ASSERT_TRUE(std::filesystem::exists(profile));
    ASSERT_TRUE(newProfile && mainMenu);
    // With a profile stored the program starts on the profile list: not the new-profile page, and Return
    // on its selected row (the profile) opens the main menu as before.
    std::filesystem::remove_all(folder / "screenshots");
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    ASSERT_TRUE(window.Started()) << window.Log();
    const std::optional<TestImage> list = window.Settled(" [Vulkan]", "front-end-profile-list-vulkan");
    ASSERT_TRUE(list) << window.Log();
    EXPECT_GT(ChangedShare(*list, *newProfile), SamePage) << "the profile list, not the new-profile page";
    // Down moves the pointer onto the profile's row, and a click activates it (Return on a row runs the
    // row's secondary action, which the list leaves empty).
    ASSERT_TRUE(window.Press(" [Vulkan]", "Down"));
    ASSERT_TRUE(window.Click(" [Vulkan]"));
    const std::optional<TestImage> again = window.Settled(" [Vulkan]", "front-end-main-menu-again-vulkan");
    ASSERT_TRUE(again) << window.Log();
    EXPECT_LT(ChangedShare(*again, *mainMenu), SamePage) << "the profile's main menu\n" << window.Log();
    EXPECT_EQ(window.Interrupt(), 0);
    ExpectCleanLog(window.Log());
}

} // namespace
