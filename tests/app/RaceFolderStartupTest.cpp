// Start-up in the race folder (the folder karnwick_demo_data --races writes): the third game is detected,
// its inspections find the chariot races and the sprint-map table, the menus load the three race pictures
// from the chariot pack, and the start world's script opens the front end. A whole start-up and teardown
// (as the other start-up tests run): over a second under AddressSanitizer.
#include "app/Startup.h"

#include "app/Frame.h"
#include "app/Main.h"
#include "app/MainLoop.h"
#include "app/RaceFolderProgram.h"
#include "core/AppState.h"
#include "menus/MenuImages.h"
#include "menus/MenuResources.h"
#include "menus/Menus.h"
#include "profiles/RaceRecords.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace race_folder_startup_test {

namespace Profiles = Engine::Profiles;

using RaceFolderStartupTest = Karnwick::Testing::RaceFolderProgramTest;

TEST_F(RaceFolderStartupTest, TheThirdGameStartsWithItsRacesAndTheirPictures) {
    ASSERT_TRUE(StartUp());
    EXPECT_EQ(Engine::Core::CurrentGame(), 2);
    EXPECT_TRUE(Profiles::ChariotRacesAvailable);
    EXPECT_TRUE(Profiles::MultiplayerMapsPresent);
    EXPECT_EQ(Profiles::MultiplayerMapNames, (std::vector<std::string>{"s01", "m01"}));
    for (const std::uint32_t key : Engine::Menu::ChariotPreviewTextures)
        EXPECT_NE(Engine::Menu::PackImage(key), nullptr) << std::hex << key;
    // The folder's menu font shows a text as a row of blocks: "Ab c" is three blocks of 30 x 40 font
    // pixels and a blank, 36 apart, on a 54-pixel line, at the label's size of 22/480 of the canvas height
    // (a canvas width is 4/3 of its height): from 3 to 108 + 33 font pixels wide.
    Engine::UI::Text text("Ab c");
    const Engine::UI::Rect ink = text.Layout(0.0f, 1.0f);
    const float size = 22.0f / 480.0f;
    EXPECT_NEAR(ink.h, size * 40.0f / 54.0f, 1e-4f);
    EXPECT_NEAR(ink.w, size * (3.0f * 36.0f + 30.0f) / 54.0f * 0.75f, 1e-4f);

    // The main loop's first reload loads the start world; its script returns to the front end on the first
    // frame, which opens the page for a folder without profiles (menu id 1).
    ASSERT_TRUE(Engine::Core::App().worldReloadRequested);
    Engine::Core::ReloadWorld();
    for (int frame = 0; frame < 3 && !Engine::Menu::IsActive(); ++frame)
        Engine::Core::Frame();
    EXPECT_TRUE(Engine::Menu::IsActive());
    EXPECT_EQ(Engine::Menu::Controller().pendingId, 1);
    Engine::Core::Teardown();
    up = false;

    const std::string log = Karnwick::Testing::ReadLog(folder.Path());
    EXPECT_EQ(log.rfind("[info] Game: The Caldreth\n", 0), 0u) << log;
    // SDL's dummy driver has no Vulkan: the renderer starts Direct3D 9 after Vulkan's error lines.
    const std::string rest = LogAfterVulkanFallback();
    EXPECT_EQ(rest.find("[error]"), std::string::npos) << log;
    EXPECT_EQ(rest.find("[warn"), std::string::npos) << log;
}

} // namespace race_folder_startup_test
