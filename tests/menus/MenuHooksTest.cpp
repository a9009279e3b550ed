// The menu hooks: the in-game menu's pause, the level exits with the first game's delayed exit, the
// message pages, the Special Load Maps, the menu marker and the navigation map.
#include "menus/MenuFixture.h"

#include "ai/natives/gamestate/GameValues.h"
#include "app/GameTick.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/NavMap.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "menus/MenuTexts.h"
#include "menus/PageFactory.h"
#include "profiles/RaceRecords.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/MenuTextsScope.h"
#include "support/StringTableFake.h"
#include "text/MenuTextKey.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace Menu = Engine::Menu;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Karnwick::Testing::MenuTest;
using Menu::Command;
using Menu::MenuAction;

// The key code put into hand-made events; a key reaches the controller through its event queue, as
// it would from the event pump.
constexpr int ScancodeEscape = 41;

// Puts back the globals these tests change beyond those the menu fixture restores: the Chariot
// Races switch, the nav map switch and the map screen record.
class MenuHooksTest : public MenuTest {
protected:
    // The resets here run first and the fixture's last, which closes the menus and puts the saved
    // controller back. The nav map switch is set to true outright, not to an earlier value.
    void TearDown() override {
        Engine::Profiles::ChariotRacesAvailable = savedRaces_;
        Engine::AI::Natives::NavMapAvailable() = true;
        Engine::Core::MapScreenRecord() = {};
        MenuTest::TearDown();
    }

private:
    // Read while the fixture object is built, before SetUp and the test body, so it holds the
    // value from before the test.
    bool savedRaces_ = Engine::Profiles::ChariotRacesAvailable;
};

TEST_F(MenuHooksTest, TheInGameMenuFreezesTheWorldAndEscapeOnItsPlainPageChangesNothing) {
    // A reference, so each check reads the controller's state as it is after the latest call.
    const Menu::ControllerState& c = Menu::Controller();
    Engine::Core::App().gameIndex = 1;
    ASSERT_TRUE(Engine::Core::IsAppActive());
    EXPECT_EQ(Engine::Core::SelectStepMode(false), Engine::Core::StepRunning);
    Menu::OpenInGameMenu();
    EXPECT_TRUE(c.inGameMenuOpen);
    EXPECT_TRUE(c.menuPause);
    Ticks(3);
    ASSERT_EQ(c.currentId, Menu::InGameMenuId);
    EXPECT_EQ(Engine::Core::SelectStepMode(false), Engine::Core::StepFrozen);

    Event escape;
    escape.kind = EventKind::KeyDown;
    escape.scancode = ScancodeEscape;
    Menu::QueueInputEvent(escape);
    // The queued key is handled in a tick. At 0.01 seconds this one is so short that a page change
    // started by Back would hardly have ended before the checks.
    Menu::Tick(0.01f);
    EXPECT_TRUE(Menu::IsTopPageIdle(c.page.get())) << "Back with an empty stack does nothing";
    EXPECT_EQ(c.currentId, Menu::InGameMenuId);

    // No tick stands between the close and its checks: the flags fall and the step mode returns to
    // running at once.
    Menu::CloseInGameMenu(true);
    EXPECT_FALSE(Menu::IsActive());
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_FALSE(c.menuPause);
    EXPECT_EQ(Engine::Core::SelectStepMode(false), Engine::Core::StepRunning);
}

TEST_F(MenuHooksTest, TheFirstGamesQuitFromTheInGameMenuWaitsOneSecondAndRunsOnce) {
    const Menu::ControllerState& c = Menu::Controller();
    // The object has to be registered before the exit fires, or the request would be refused and
    // there would be nothing to count.
    vur::ziz::GameObject& inGame = MenuController(InGameKey);
    Engine::Core::App().gameIndex = 0;
    Menu::OpenInGameMenu();
    Ticks(3);
    Menu::QuitToMainMenu();
    EXPECT_TRUE(c.delayedExitRunning);
    Menu::Tick(0.5f);
    // A repeated quit at 0.5 seconds leaves the first wait running. The ticks reach 0.5 + 0.4 =
    // 0.9 seconds with nothing delivered, then 1.0 with one request; a restarted wait would end at
    // 1.5.
    Menu::QuitToMainMenu();
    Event key;
    key.kind = EventKind::KeyDown;
    key.scancode = 4;
    Menu::QueueInputEvent(key);
    // Checked before a tick could consume the event, so the key was turned away when it was
    // queued.
    EXPECT_TRUE(c.events.empty()) << "no input while the exit waits";
    Menu::Tick(0.4f);
    EXPECT_EQ(Delivered(inGame), 0u);
    Menu::Tick(0.1f);
    EXPECT_EQ(Delivered(inGame), 1u);
    EXPECT_FALSE(Menu::IsActive());
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_FALSE(c.delayedExitRunning);
    // Runs 4 seconds past the exit, long enough for a second request from the repeated call to
    // show up.
    Ticks(8, 0.5f);
    EXPECT_EQ(Delivered(inGame), 1u);
}

TEST_F(MenuHooksTest, OpeningTheInGameMenuDuringAChangeIsRefusedAndSetsNothing) {
    const Menu::ControllerState& c = Menu::Controller();
    // With no tick after it, the change to page 21 is still under way when the in-game menu is
    // asked for. A pause raised by the refused call would freeze the world for a menu that never
    // opened.
    ASSERT_TRUE(Menu::OpenMenu(21, Menu::OpenMode::Forward));
    Menu::OpenInGameMenu();
    EXPECT_FALSE(c.inGameMenuOpen);
    EXPECT_FALSE(c.menuPause);
    EXPECT_EQ(c.pendingId, 21);
}

TEST_F(MenuHooksTest, TheSpecialLoadMapsOfTheFirstGamesAreTheirMenuTextsSortedByName) {
    Karnwick::Testing::MenuTextsScope texts(1);
    const auto key = [](const char* name) {
        return Engine::Text::MenuTextKey{Engine::Text::MenuTextNameHash("MapNames"),
                                         Engine::Text::MenuTextNameHash(name)};
    };
    // The number in the name becomes the map's number. Equal names keep the order of their
    // numbers, so the two "A" entries come as 1, 2 and then "B" as 0. There is no SL_003, and
    // SL_004 behind that gap is not listed.
    std::map<Engine::Text::MenuTextKey, std::string> entries{
        {key("SL_000"), "B"}, {key("SL_001"), "A"}, {key("SL_002"), "A"}, {key("SL_004"), "C"}};
    Engine::Text::MenuTexts().iniTexts = Engine::Text::MenuTextIndex<std::string>(std::move(entries));
    EXPECT_EQ(Menu::SpecialLoadMaps(), (std::vector<Menu::SpecialLoadMap>{{1, "A"}, {2, "A"}, {0, "B"}}));
}

TEST_F(MenuHooksTest, TheThirdGameHasThirtyBuiltInMapsAndThreeMoreWithTheChariotRaces) {
    Engine::Core::App().gameIndex = 2;
    Engine::Profiles::ChariotRacesAvailable = false;
    const std::vector<Menu::SpecialLoadMap> maps = Menu::SpecialLoadMaps();
    ASSERT_EQ(maps.size(), 30u);
    EXPECT_EQ(maps.front(), (Menu::SpecialLoadMap{0, "100_Docks"}));
    EXPECT_EQ(maps[10], (Menu::SpecialLoadMap{10, "510_TheTemple Exterior"}));
    EXPECT_EQ(maps.back(), (Menu::SpecialLoadMap{29, "610_Exit_Warden"}));
    Engine::Profiles::ChariotRacesAvailable = true;
    // The list is built anew by each call, so the changed switch shows at once. The races take the
    // numbers 30 to 32, behind the built-in 0 to 29.
    const std::vector<Menu::SpecialLoadMap> withRaces = Menu::SpecialLoadMaps();
    ASSERT_EQ(withRaces.size(), 33u);
    EXPECT_EQ(withRaces[30], (Menu::SpecialLoadMap{30, "2010_Canyon"}));
    EXPECT_EQ(withRaces[32], (Menu::SpecialLoadMap{32, "2030_Sewer"}));
}

TEST_F(MenuHooksTest, AMessagePageNeedsItsTokenAndItsButtonAnswersOne) {
    // A zero token stands for no request, and no page is built for it.
    std::uint32_t empty = 0;
    EXPECT_EQ(Menu::BuildScriptMessagePage(empty, "text", "OK"), nullptr);
    ASSERT_TRUE(Menu::OpenMenu(11, Menu::OpenMode::Forward));
    Ticks(3);
    EXPECT_EQ(Menu::Controller().page, nullptr) << "no load-failed token";

    const std::uint32_t token = Menu::BeginScriptRequest();
    Menu::Controller().saveFailedToken = token;
    Menu::CloseMenus();
    Menu::ScriptRequests().pending = true;
    // Page 20 finds its token in saveFailedToken and gets built, whereas page 11 above was
    // accepted by OpenMenu but ended with no page.
    ASSERT_TRUE(Menu::OpenMenu(20, Menu::OpenMode::Forward));
    Ticks(3);
    ASSERT_NE(Menu::Controller().page, nullptr);
    ASSERT_EQ(Menu::Controller().page->Widgets().size(), 1u);
}

TEST_F(MenuHooksTest, TheMarkerRaisesOnlyTheFirstSpriteNodeOfValue93) {
    // The member needs this-> because the new local of the same name already hides it in its own
    // initialiser.
    vur::ziz::WorldContainer& world = this->world->World();
    const auto node = [](std::uint8_t type, std::uint16_t id) {
        auto made = std::make_shared<vur::ziz::RenderManagerNode>();
        made->type = type;
        made->id = id;
        return made;
    };
    auto other = node(17, 93);
    auto first = node(23, 93);
    auto second = node(23, 93);
    // Type and id must both match: the first node has the wrong id, the second the wrong type.
    // List 0 is searched before list 1, so the match there wins and the equal node in list 1 stays
    // untouched.
    world.nodeLists[0] = {node(23, 92), other, first};
    world.nodeLists[1] = {second};
    Menu::RaiseMenuMarker();
    EXPECT_EQ(first->objectSprite.extra, 1.0f);
    EXPECT_EQ(first->flags & 1u, 1u);
    EXPECT_EQ(second->flags, 0u);
    EXPECT_EQ(second->objectSprite.extra, 0.0f);
    EXPECT_EQ(other->flags, 0u);
    for (auto& list : world.nodeLists)
        list.clear();
}

TEST_F(MenuHooksTest, TheNavMapOfALevelWithoutRegionDoesNothingAndTheCommandsContinue) {
    vur::ziz::GameObject& inGame = MenuController(InGameKey);
    Engine::Core::App().gameIndex = 1;
    Menu::OpenInGameMenu();
    Ticks(3);
    EXPECT_FALSE(Menu::IsNavMapAvailable()) << "no player, region 0";
    Command::Post(Command::Action(MenuAction::OpenNavMap));
    // Posted behind the nav map action to show that an action without effect does not stop the
    // commands after it. No tick follows, so 21 is seen as the pending page, not the current one.
    Command::Post(Command::OpenPage(21));
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    EXPECT_EQ(Menu::Controller().pendingId, 21);
    EXPECT_EQ(Delivered(inGame), 0u);
    EXPECT_FALSE(Engine::Core::MapScreenRecord().openRequested);
    EXPECT_TRUE(Menu::Controller().inGameMenuOpen);
}

TEST_F(MenuHooksTest, TableTextsOfTheFirstGamesComeFromTheTextGroups) {
    Engine::Core::App().gameIndex = 1;
    Karnwick::Testing::AddStringTable(loader, 0x0B004F7D, {"Docks", "Upper City"});
    EXPECT_EQ(Menu::TextFromTable(loader, 0x0B004F7D, 1), "Upper City");
    // Entries count from 0, so 7 lies beyond the two texts. That and the two ids without a table
    // give an empty text, not an error.
    EXPECT_EQ(Menu::TextFromTable(loader, 0x0B004F7D, 7), "");
    EXPECT_EQ(Menu::TextFromTable(loader, 0xFFFFFFFFu, 0), "");
    EXPECT_EQ(Menu::TextFromTable(loader, 0x0B004F7E, 0), "");
}

} // namespace
