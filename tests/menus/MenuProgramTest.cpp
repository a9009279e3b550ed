// The menus in the program's frame: the in-game menu as the scripts' UI command opens it freezes the
// world and shows the second game's entries; Escape closes it and lets the world run again. On the demo
// folder the program itself runs: the in-game menu opened over the demo world shows the same entries and
// holds the world until UI command 1's close (with the close sound) or Escape lets it run again.
#include "app/GameTick.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "ui/widgets/Page.h"
#include "support/EventScript.h"
#include "support/GamePageScope.h"
#include "support/LogLines.h"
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

// A whole start-up in the demo folder and its teardown: over a second under AddressSanitizer.
TEST(MenuProgramThreaded, OnTheDemoFolderTheInGameMenuHoldsTheWorldUntilUICommandOneClosesIt) {
    MenuHarness harness(Karnwick::Testing::DemoOptions{});
    ASSERT_TRUE(harness.Ok()) << harness.Log();
    const Menu::ControllerState& c = Menu::Controller();
    const auto& clock = Engine::Core::Clock::Data();
    {
        const Karnwick::Testing::TraceRecorder trace;
        // Fewer frames than the demo script's wait before it streams its second pack.
        harness.Frames(3);
        ASSERT_TRUE(trace.Saw("update world")) << "the demo world runs";
    }

    // As the scripts' UI command 5 opens it.
    Menu::OpenInGameMenu();
    ASSERT_TRUE(c.inGameMenuOpen);
    harness.Frames(40);
    ASSERT_NE(c.page, nullptr);
    EXPECT_EQ(c.currentId, Menu::InGameMenuId);
    EXPECT_EQ(c.state, Menu::TransitionState::Idle);
    EXPECT_EQ(clock.stepMode, Engine::Core::StepFrozen);
    EXPECT_EQ(Karnwick::Testing::LabelsOf(Karnwick::Testing::ButtonsOf(c.page->Widgets())).size(), 5u)
        << "the second game's entries: Continue, Options, Combo List, Nav Map, MainMenu";
    {
        const Karnwick::Testing::TraceRecorder trace;
        harness.Frames(20);
        EXPECT_FALSE(trace.Saw("world script tracks")) << "the world stands still under the menu";
        EXPECT_FALSE(trace.Saw("update world"));
    }

    // UI command 1: the menu closes with the close sound on slot 1, and the world steps again.
    ASSERT_TRUE(Engine::Audio::Session::IsReady()) << harness.Log();
    Menu::CloseInGameMenu(true);
    EXPECT_EQ(Engine::Audio::Session::GameSoundState::Current()->lastSound[1],
              static_cast<std::int32_t>(Menu::CloseSlotSound));
    const Karnwick::Testing::TraceRecorder trace;
    harness.Frames(3);
    EXPECT_FALSE(Menu::IsActive());
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_EQ(clock.stepMode, Engine::Core::StepRunning);
    EXPECT_TRUE(trace.Saw("world script tracks"));
    EXPECT_TRUE(trace.Saw("update world"));

    // Opened again, Escape closes it as the player closes it.
    Menu::OpenInGameMenu();
    harness.Frames(40);
    ASSERT_EQ(c.currentId, Menu::InGameMenuId);
    EventScript script;
    script.Key(Karnwick::Testing::Scancode::Escape);
    harness.Frames(40);
    EXPECT_FALSE(Menu::IsActive());
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_EQ(clock.stepMode, Engine::Core::StepRunning);
    // SDL's dummy driver has no Vulkan: the renderer starts Direct3D 9 after Vulkan's error lines.
    std::string log = harness.Log();
    Karnwick::Testing::RemoveLogLines(
        log, "[error] renderer: switch failed: Vulkan initialization failed; returning to Direct3D 9");
    Karnwick::Testing::RemoveLogLines(log, "[error] Vulkan: ");
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

} // namespace
