// The demo's front end with a stored profile holding two saves, run as a player would under Xvfb: the
// load page lists the newer save first and deletes it; the sounds page's music level moved by keys is
// kept in "settings.ini" through the Back question, also after a failed write that Retry repeats.
#include "support/DemoFolder.h"
#include "support/ProgramRun.h"
#include "support/ProgramRunProfile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using Karnwick::Testing::ChangedShare;
using Karnwick::Testing::ProgramWindow;
using Karnwick::Testing::TestImage;
namespace fs = std::filesystem;

const std::string Vulkan = " [Vulkan]";
constexpr double SamePage = ProgramWindow::SamePage;

// The value of the key's line in an ini file ("key = value"), empty when absent.
std::string IniValue(const fs::path& path, const std::string& key) {
    const std::string text = Karnwick::Testing::FileTextWithoutReturns(path);
    const std::string start = "\n" + key + " = ";
    const std::size_t at = text.find(start);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + start.size();
    return text.substr(from, text.find('\n', from) - from);
}

TEST(KarnwickSavesAndSounds, TheNewerSaveGoesAndTheMusicLevelIsKeptAlsoAfterARetriedWrite) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path(), {.frontEnd = true});
    // Save1 is older than Save2: the list shows Save2 first, selected.
    const fs::path profile = Karnwick::Testing::WriteDemoProfile(
        folder.Path(), {0, 0, 0, 0}, {{1, {2024, 5, 3, 16, 12, 30, 0}}, {2, {2025, 1, 2, 9, 0, 0, 0}}});
    const fs::path settings = folder / "settings.ini";
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    const std::optional<TestImage> mainMenu = Karnwick::Testing::OpenDemoMainMenu(window, Vulkan);
    ASSERT_TRUE(mainMenu) << window.Log();

    // With saves the main menu points at "LoadGame"; on the load page at Load, Delete below it.
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> loadPage = window.Settled(Vulkan, "saves-load-page-vulkan");
    ASSERT_TRUE(loadPage) << window.Log();
    EXPECT_GT(ChangedShare(*mainMenu, *loadPage), SamePage);
    ASSERT_TRUE(window.Press(Vulkan, "Down"));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    EXPECT_TRUE(fs::exists(profile / "Save2.SAV")) << "the question comes first";
    // "Yes", the question's first answer, deletes the selected save: the newer one.
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), Karnwick::Testing::StuckProgramWait(), [&] {
        return !fs::exists(profile / "Save2.SAV");
    })) << window.Log();
    EXPECT_TRUE(fs::exists(profile / "Save1.SAV"));

    // Back to the main menu (the pointer back on "LoadGame"), "Options" below it, "Sounds" the fourth entry.
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Down"));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> options = window.Settled(Vulkan);
    ASSERT_TRUE(options) << window.Log();
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 3));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> sounds = window.Settled(Vulkan, "saves-sounds-page-vulkan");
    ASSERT_TRUE(sounds) << window.Log();
    EXPECT_GT(ChangedShare(*options, *sounds), SamePage);
    // The pointer starts on the music slider at 100: Left three times gives 97, stored as (97 + 0.5) / 100.
    ASSERT_TRUE(window.PressTimes(Vulkan, "Left", 3));
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    EXPECT_EQ(IniValue(settings, "music_volume"), "") << "the question comes first";
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), Karnwick::Testing::StuckProgramWait(), [&] {
        return IniValue(settings, "music_volume") == "0.975";
    })) << Karnwick::Testing::FileTextWithoutReturns(settings);
    // Yes left for the options root, built again with the pointer on its first entry.
    std::optional<TestImage> back = window.Settled(Vulkan);
    ASSERT_TRUE(back) << window.Log();
    EXPECT_LT(ChangedShare(*options, *back), SamePage);

    // A folder in place of "settings.ini": Yes shows the failure popup, and Retry once it is gone writes.
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 3));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.PressTimes(Vulkan, "Left", 2));
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    const std::optional<TestImage> question = window.Settled(Vulkan);
    ASSERT_TRUE(question) << window.Log();
    fs::remove(settings);
    fs::create_directory(settings);
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> failure = window.Settled(Vulkan, "saves-settings-failure-vulkan");
    ASSERT_TRUE(failure) << window.Log();
    EXPECT_GT(ChangedShare(*question, *failure), 0.001) << "the failure popup replaced the question";
    EXPECT_GT(ChangedShare(*options, *failure), SamePage) << "the page stays open";
    fs::remove(settings);
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), Karnwick::Testing::StuckProgramWait(), [&] {
        return IniValue(settings, "music_volume") == "0.955";
    })) << Karnwick::Testing::FileTextWithoutReturns(settings);
    back = window.Settled(Vulkan);
    ASSERT_TRUE(back) << window.Log();
    EXPECT_LT(ChangedShare(*options, *back), SamePage) << "Retry wrote and left";
    EXPECT_EQ(window.Interrupt(), 0);
    EXPECT_EQ(window.Log().find("[critical]"), std::string::npos) << window.Log();
}

} // namespace
