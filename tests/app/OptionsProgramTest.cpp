// The demo's front end with a stored profile, run as a player would under Xvfb through the options
// pages: the text language switched to the game folder's own and back, action 0's first key captured as
// J and kept in the profile's "bindings.ini", and the renderer switched through the video page: Direct3D
// 9 kept on the 10 s question, then Vulkan applied but the question left to run out, which brings
// Direct3D 9 back and leaves the page.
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
const std::string Dx9 = " [DX9]";
constexpr double SamePage = ProgramWindow::SamePage;

bool Holds(const fs::path& path, const std::string& text) {
    return Karnwick::Testing::FileTextWithoutReturns(path).find(text) != std::string::npos;
}

TEST(KarnwickOptions, TheLanguageSwitchesARebindIsKeptAndTheRendererQuestionRunsOut) {
    if (!ProgramWindow::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (Karnwick::Testing::ProgramSlowFactor() > 1)
        GTEST_SKIP() << Karnwick::Testing::PageWalkSkipReason;
    Karnwick::Testing::TempFolder folder(false);
    Karnwick::Testing::WriteDemoFolder(folder.Path(), {.frontEnd = true});
    // One save puts the main menu's pointer on "LoadGame", "Options" right below it.
    const fs::path profile =
        Karnwick::Testing::WriteDemoProfile(folder.Path(), {0, 0, 0, 0}, {{1, {2024, 5, 3, 16, 12, 30, 0}}});
    const fs::path settings = folder / "settings.ini";
    const auto within = Karnwick::Testing::StuckProgramWait();
    ProgramWindow window(KARNWICK_BINARY, folder.Path());
    ASSERT_TRUE(Karnwick::Testing::OpenDemoMainMenu(window, Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Down"));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> root = window.Settled(Vulkan);
    ASSERT_TRUE(root) << window.Log();

    // The language page, the fifth entry: the pointer starts on the text language selector's enabled
    // arrow (the game folder's own language, "English", comes before "Languages/Demo"). A switch saves at
    // once and rebuilds the page in the new texts; Back then leaves without a question (nothing differs
    // from the rebuilt page's snapshot), and the page opened again points at the other arrow.
    const auto openLanguagePage = [&](const std::string& name) {
        EXPECT_TRUE(window.PressTimes(Vulkan, "Down", 4));
        EXPECT_TRUE(window.Press(Vulkan, "Return"));
        return window.Settled(Vulkan, name);
    };
    const auto leaveToRoot = [&] {
        EXPECT_TRUE(window.Press(Vulkan, "Escape"));
        const std::optional<TestImage> back = window.SettledLike(Vulkan, *root, within);
        return back && ChangedShare(*root, *back) < SamePage;
    };
    const std::optional<TestImage> demo = openLanguagePage("options-language-demo-vulkan");
    ASSERT_TRUE(demo) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), within,
                                                    [&] { return Holds(settings, "\ntext_language = English\n"); }))
        << Karnwick::Testing::FileTextWithoutReturns(settings);
    const std::optional<TestImage> english = window.Settled(Vulkan, "options-language-english-vulkan");
    ASSERT_TRUE(english) << window.Log();
    EXPECT_GT(ChangedShare(*demo, *english), 0.0) << "the selector names the new language";
    ASSERT_TRUE(leaveToRoot()) << "the options root again";
    ASSERT_TRUE(openLanguagePage("options-language-english-again-vulkan")) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(
        window.Pid(), within, [&] { return Holds(settings, "\ntext_language = Languages/Demo\n"); }))
        << Karnwick::Testing::FileTextWithoutReturns(settings);
    const std::optional<TestImage> demoAgain =
        window.SettledLike(Vulkan, *demo, within, "options-language-demo-again-vulkan");
    ASSERT_TRUE(demoAgain) << window.Log();
    EXPECT_LT(ChangedShare(*demo, *demoAgain), SamePage);
    ASSERT_TRUE(leaveToRoot()) << "the options root again";

    // The controls page, the first entry: the pointer starts on the first device tab (Left and Right
    // stay in the tab bar). Down twice reaches the first axis row, Left twice the binding list's first
    // column at its fifteenth row, Up 9 times the sixth row's first key: action 0's, Space (scancode 44).
    // Return captures and J (13, bound to no action) takes its place at once; Back asks whether to
    // keep the change, and Yes writes the profile's "bindings.ini".
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    const std::optional<TestImage> controls = window.Settled(Vulkan);
    ASSERT_TRUE(controls) << window.Log();
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 2));
    ASSERT_TRUE(window.PressTimes(Vulkan, "Left", 2));
    ASSERT_TRUE(window.PressTimes(Vulkan, "Up", 9));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Press(Vulkan, "j"));
    const std::optional<TestImage> rebound =
        window.SettledLike(Vulkan, *controls, within, "options-controls-j-vulkan");
    ASSERT_TRUE(rebound) << window.Log();
    EXPECT_LT(ChangedShare(*controls, *rebound), SamePage) << "no question: the page with J in Space's place";
    EXPECT_FALSE(Holds(profile / "bindings.ini", "action = 0\ndevice = keyboard\ninput = 13\n"))
        << "kept only on Back's Yes";
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    // J replaced action 0's first binding (Space), the first of the file.
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), within, [&] {
        return Holds(profile / "bindings.ini", "[binding.0]\naction = 0\ndevice = keyboard\ninput = 13\n");
    })) << Karnwick::Testing::FileTextWithoutReturns(profile / "bindings.ini");
    std::optional<TestImage> back = window.SettledLike(Vulkan, *root, within);
    ASSERT_TRUE(back) << window.Log();
    EXPECT_LT(ChangedShare(*root, *back), SamePage) << "the options root again";

    // The video page, the third entry: the pointer starts on "Vulkan", Direct3D 9 right of it. Back asks
    // to apply; Yes switches the renderer at the next frame and asks within 10 s whether to keep it.
    ASSERT_TRUE(window.PressTimes(Vulkan, "Down", 2));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Right"));
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Press(Vulkan, "Escape"));
    ASSERT_TRUE(window.Settled(Vulkan)) << window.Log();
    ASSERT_TRUE(window.Press(Vulkan, "Return"));
    ASSERT_TRUE(window.Settled(Dx9, "options-video-keep-dx9")) << window.Log();
    ASSERT_TRUE(window.Press(Dx9, "Return"));
    EXPECT_TRUE(Karnwick::Testing::WaitWhileRunning(window.Pid(), within,
                                                    [&] { return Holds(settings, "\nrenderer = dx9\n"); }))
        << Karnwick::Testing::FileTextWithoutReturns(settings);
    const std::optional<TestImage> rootDx9 = window.Settled(Dx9, "options-root-dx9");
    ASSERT_TRUE(rootDx9) << window.Log();

    // Vulkan chosen the same way, the question left unanswered: after 10 s Direct3D 9 comes back and the
    // page is left for the options root.
    ASSERT_TRUE(window.PressTimes(Dx9, "Down", 2));
    ASSERT_TRUE(window.Press(Dx9, "Return"));
    ASSERT_TRUE(window.Settled(Dx9)) << window.Log();
    ASSERT_TRUE(window.Press(Dx9, "Return"));
    ASSERT_TRUE(window.Press(Dx9, "Escape"));
    ASSERT_TRUE(window.Settled(Dx9)) << window.Log();
    ASSERT_TRUE(window.Press(Dx9, "Return"));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(window.Settled(Vulkan, "options-video-keep-vulkan")) << window.Log();
    back = window.SettledLike(Dx9, *rootDx9, within);
    ASSERT_TRUE(back) << window.Log();
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(9)) << "the question's 10 s";
    EXPECT_LT(ChangedShare(*rootDx9, *back), SamePage) << "the options root again";
    EXPECT_TRUE(Holds(settings, "\nrenderer = dx9\n")) << Karnwick::Testing::FileTextWithoutReturns(settings);

    EXPECT_EQ(window.Interrupt(), 0);
    const std::string log = window.Log();
    const std::size_t switched = log.find("[info] text language: English, ");
    ASSERT_NE(switched, std::string::npos) << log;
    EXPECT_NE(log.find("[info] text language: Languages/Demo, ", switched), std::string::npos) << log;
    for (const char* level : {"[error]", "[critical]"})
        EXPECT_EQ(log.find(level), std::string::npos) << level << "\n" << log;
}

} // namespace
