// The save page in the program's frame: opened as a script opens it, Return on its Save button with the
// empty slot selected sends the save request with slot -1 through the menu bridge; without the scripts'
// menu controller the bridge refuses it (its error line) and the page stays open.
#include "core/AppState.h"
#include "core/Log.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "menus/pages/SaveGamePage.h"
#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "resources/GameResourceLoader.h"
#include "support/EventScript.h"
#include "support/MenuHarness.h"
#include "support/TempFolder.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/SavedGameList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::EventScript;
using Karnwick::Testing::MenuHarness;

TEST(SavePageProgramTest, SaveOnTheEmptySlotReachesTheBridgeWhichRefusesItAndThePageStays) {
    MenuHarness harness;
    ASSERT_TRUE(harness.Ok());
    const int game = Engine::Core::App().gameIndex;
    Engine::Core::App().gameIndex = 1;
    Engine::Resource::GameResourceLoader loader{nullptr};
    Engine::Resource::GameResourceLoader* const previous =
        std::exchange(Engine::Resource::GameResourceLoader::Instance(), &loader);
    const std::filesystem::path profile =
        std::filesystem::current_path() / std::string(Engine::Profiles::CurrentLayout().folderName) / "Ann";
    Karnwick::Testing::WriteFixtureFile(profile / "Profile.DAT", "");
    Engine::Profiles::SetActiveProfile("Ann", profile / "Profile.DAT", 0);

    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Menu::OpenSaveMenu(5));
    harness.Frames(40);
    auto* page = dynamic_cast<Engine::UI::SaveGame*>(c.page.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(c.state, Menu::TransitionState::Idle);
    EXPECT_EQ(page->List()->Selected(), 0u);
    EXPECT_FALSE(page->DeleteButton()->enabled);

    EventScript script;
    script.Key(Karnwick::Testing::Scancode::Return);
    harness.Frames(2);
    EXPECT_EQ(c.currentId, Menu::SaveMenuId);
    EXPECT_EQ(c.page.get(), page) << "the refused save leaves the page open";
    EXPECT_TRUE(Menu::IsActive());

    Menu::CloseMenus();
    Engine::Profiles::ClearProfiles();
    Engine::Resource::GameResourceLoader::Instance() = previous;
    Engine::Core::App().gameIndex = game;
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    Engine::Log::Open();
    EXPECT_NE(log.find("target is unavailable for command 20"), std::string::npos) << log;
}

} // namespace
