// The menus in the program's frame: the in-game menu as the scripts' UI command opens it freezes the
// world and shows the second game's entries; Escape closes it and lets the world run again.
#include "app/GameTick.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "menus/MenuHooks.h"
#include "menus/Menus.h"
#include "ui/widgets/Page.h"
#include "support/EventScript.h"
#include "support/GamePageScope.h"
#include "support/MenuHarness.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::EventScript;
using Karnwick::Testing::MenuHarness;

TEST(MenuProgramTest, TheInGameMenuFreezesTheWorldUntilEscapeClosesIt) {
    MenuHarness harness;
    ASSERT_TRUE(harness.Ok());
    Engine::Core::App().gameIndex = 1;
    const Menu::ControllerState& c = Menu::Controller();
    harness.Frame();
    EXPECT_EQ(Engine::Core::Clock::Data().stepMode, Engine::Core::StepRunning);

    Menu::OpenInGameMenu();
    harness.Frames(40);
    ASSERT_NE(c.page, nullptr) << "the frame ticks the controller";
    EXPECT_EQ(c.currentId, Menu::InGameMenuId);
    EXPECT_EQ(c.state, Menu::TransitionState::Idle);
    EXPECT_EQ(Engine::Core::Clock::Data().stepMode, Engine::Core::StepFrozen);

    EXPECT_EQ(Karnwick::Testing::LabelsOf(Karnwick::Testing::ButtonsOf(c.page->Widgets())).size(), 5u)
        << "Continue, Options, Combo List, Nav Map, MainMenu";

    EventScript script;
    script.Key(Karnwick::Testing::Scancode::Escape);
    harness.Frames(40);
    EXPECT_FALSE(Menu::IsActive());
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_EQ(Engine::Core::Clock::Data().stepMode, Engine::Core::StepRunning);
}

} // namespace
