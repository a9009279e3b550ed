// The front-end demo (karnwick_demo_data --front-end) run as a player would under Xvfb: the program
// starts into the profile pages, a profile typed into the new-profile page is written and opens the main
// menu, drawn through Vulkan and, after F2, through Direct3D 9, with the menu pack's logo and backdrop; a
// second run starts on the profile list, where Return picks the profile.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ChangedShare;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;

constexpr double SamePage = ProgramWindow::SamePage;

// The colour of the picture at a point of the 640 x 480 canvas, which the window shows at its largest
// 4:3 size, centred.
std::uint32_t CanvasColour(const TestImage& picture, float x, float y) {
    const float scale = std::min(picture.Width() / 640.0f, picture.Height() / 480.0f);
    const float left = (picture.Width() - 640.0f * scale) * 0.5f;
    const float top = (picture.Height() - 480.0f * scale) * 0.5f;
    return picture.At(static_cast<std::uint32_t>(left + x * scale), static_cast<std::uint32_t>(top + y * scale));
}

// Each channel within 24 of the colour's (beyond JPEG noise on a plain area).
bool Near(std::uint32_t argb, std::uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(argb >> shift & 0xFF) - static_cast<int>(rgb >> shift & 0xFF)) > 24)
            return false;
    return true;
}

// The share of the picture's pixels near a colour.
double ShareNear(const TestImage& picture, std::uint32_t rgb) {
    const std::vector<std::uint32_t>& pixels = picture.Pixels();
    return static_cast<double>(std::count_if(pixels.begin(), pixels.end(),
                                             [rgb](std::uint32_t argb) { return Near(argb, rgb); })) /
           static_cast<double>(pixels.size());
}

// The demo menu pack's page textures: the logo in gold, the decorative backdrop in dark blue.
constexpr std::uint32_t LogoColour = 0xD0A040u;
constexpr std::uint32_t BackdropColour = 0x182848u;

// The log of a clean run: no warning, error or critical line.
void ExpectCleanLog(const std::string& log) {
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    for (const char* level : {"[warn", "[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

TEST(KarnwickFrontEnd, ANewProfileOpensTheMainMenuUnderBothRenderersAndTheNextRunListsIt) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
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
        // The menu pack's backdrop (x 80-560, y 30-450 of the canvas) behind the page.
        EXPECT_GT(ShareNear(*newProfile, BackdropColour), 0.1) << "the backdrop is drawn";
        // The name field has the focus: the typed name and Return create the profile.
        ASSERT_TRUE(window.Type(" [Vulkan]", "Demo"));
        ASSERT_TRUE(window.Press(" [Vulkan]", "Return"));
        EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), Karnwick::Testing::StuckProgramWait(),
                                                        [&] { return std::filesystem::exists(profile); }))
            << window.Log();
        mainMenu = window.Settled(" [Vulkan]", "front-end-main-menu-vulkan");
        ASSERT_TRUE(mainMenu) << window.Log();
        EXPECT_GT(ChangedShare(*newProfile, *mainMenu), SamePage) << "the main menu replaced the page";
        // The logo stretched over x 80-560, y 15-152 of the canvas: gold at its middle.
        EXPECT_TRUE(Near(CanvasColour(*mainMenu, 320.0f, 84.0f), LogoColour))
            << std::hex << CanvasColour(*mainMenu, 320.0f, 84.0f);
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
    EXPECT_GT(ShareNear(*list, BackdropColour), 0.1) << "the backdrop is drawn";
    // Down moves the pointer onto the profile's row, and Return picks it.
    ASSERT_TRUE(window.Press(" [Vulkan]", "Down"));
    ASSERT_TRUE(window.Press(" [Vulkan]", "Return"));
    const std::optional<TestImage> again = window.Settled(" [Vulkan]", "front-end-main-menu-again-vulkan");
    ASSERT_TRUE(again) << window.Log();
    EXPECT_LT(ChangedShare(*again, *mainMenu), SamePage) << "the profile's main menu\n" << window.Log();
    EXPECT_EQ(window.Interrupt(), 0);
    ExpectCleanLog(window.Log());
}

} // namespace
