// The in-game menu's entries per game, region, race and dust credits, its close inputs and quit question;
// the game-over page's back and its sound.
#include "menus/pages/InGamePages.h"

#include "input/InputFixture.h"
#include "menus/MenuCommands.h"
#include "support/GamePageScope.h"
#include "menus/MenuSounds.h"
#include "support/SdlSession.h"
#include "support/SessionSounds.h"
#include "support/VirtualGamepad.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using namespace Karnwick::Testing;
using Engine::Platform::Event;
using Engine::Platform::EventKind;
using Strings = std::vector<std::string>;

// Gives the menu fixed labels so that tests can find buttons by text. It is called once the
// GamePageScope exists. The race entry's label, "Return to lobby", is not among these texts.
void SetInGameTexts() {
    GamePageScope::SetMenuTexts({{"P_InGameMenu", "Continue", "Continue"},
                                 {"P_InGameMenu", "Options", "Options"},
                                 {"P_InGameMenu", "Combo List", "Combo List"},
                                 {"P_InGameMenu", "Nav Map", "Nav Map"},
                                 {"P_InGameMenu", "MainMenu", "MainMenu"},
                                 {"P_InGameMenu", "DustCredits", "Dust"},
                                 {"ConfirmInGameQuit", "Text", "Quit?"},
                                 {"ConfirmInGameQuit", "Yes", "Yes"},
                                 {"ConfirmInGameQuit", "No", "No"}});
}

// Keeps the order of the widgets, so comparing the result checks the order of the entries as well
// as their names. The labels come back as strings of their own, which lets a caller pass a
// temporary page.
Strings Entries(const Engine::UI::Page& page) {
    return LabelsOf(ButtonsOf(page.Widgets()));
}

TEST(InGamePagesTest, EachGameListsItsOwnEntries) {
    struct Case {
        int game;
        Strings entries;
    };
    // Games count from 0: the combo list belongs to the second and third games, the nav map to the
    // second alone.
    const Case cases[] = {{0, {"Continue", "Options", "MainMenu"}},
                          {1, {"Continue", "Options", "Combo List", "Nav Map", "MainMenu"}},
                          {2, {"Continue", "Options", "Combo List", "MainMenu"}}};
    for (const Case& c : cases) {
        // A scope per case, so the page for one game is made and destroyed before the next game is
        // set.
        GamePageScope scope(c.game);
        SetInGameTexts();
        EXPECT_EQ(Entries(*Menu::MakeInGameMenuPage()), c.entries) << "game " << c.game;
    }
}

TEST(InGamePagesTest, TheNavMapIsDisabledOutsideARegion) {
    GamePageScope scope(1);
    SetInGameTexts();
    const std::unique_ptr<Engine::UI::Page> page = Menu::MakeInGameMenuPage();
    const Engine::UI::Button* map = ButtonLabelled(page->Widgets(), "Nav Map");
    ASSERT_NE(map, nullptr);
    // The entry stays in the list and is merely switched off, unlike during a race, when it is
    // left out.
    EXPECT_EQ(map->enabled, 0) << "no player object: region 0";
    // The contrast shows that the menu as a whole is not disabled.
    EXPECT_EQ(ButtonLabelled(page->Widgets(), "Options")->enabled, 1);
}

TEST(InGamePagesTest, TheThirdGameShowsTheDustCreditsSigned) {
    GamePageScope scope(2);
    SetInGameTexts();
    // A negative amount tells signed from unsigned output: the same 32 bits read as unsigned would
    // show 4294967291.
    Menu::DustCredits() = -5;
    const std::unique_ptr<Engine::UI::Page> page = Menu::MakeInGameMenuPage();
    const std::vector<Engine::UI::Text*> texts = TextsOf(page->Widgets());
    // back() on an empty vector is undefined, so the test has to stop here if there are no texts.
    ASSERT_FALSE(texts.empty());
    // The dust line is found by position, as the last text on the page; a text added after it
    // would break these three checks.
    EXPECT_EQ(texts.back()->Label(), "Dust -5");
    EXPECT_EQ(texts.back()->Style().alignment, 2);
    // Opaque 255, 180, 100, the orange that the picture tests look for in the footer.
    EXPECT_EQ(texts.back()->Style().colour, 0xFFFFB464u);
}

TEST(InGamePagesTest, DuringARaceTheRaceEntryReplacesMainMenuAndTheNavMap) {
    GamePageScope scope(1);
    SetInGameTexts();
    Engine::Multiplayer::RaceHooks hooks;
    // Stores the address of a local, which must stay alive while the page uses it; being declared
    // first, it outlives the page. The hooks are set before the page is made because the entries
    // depend on them.
    Engine::Multiplayer::ActiveRaceHooks() = &hooks;
    const std::unique_ptr<Engine::UI::Page> page = Menu::MakeInGameMenuPage();
    EXPECT_EQ(Entries(*page), (Strings{"Continue", "Options", "Combo List", "Return to lobby"}));
    // The race entry is last, as the list above shows, so back() picks it without looking up its
    // label.
    ButtonsOf(page->Widgets()).back()->Activate(false);
    EXPECT_EQ(GamePageScope::TakeCommands(), (Strings{"0:10"})) << "ReturnToMaps";
}

TEST(InGamePagesTest, MainMenuAsksAndYesQuitsToTheMainMenu) {
    GamePageScope scope(1);
    SetInGameTexts();
    const std::unique_ptr<Engine::UI::Page> page = Menu::MakeInGameMenuPage();
    ButtonLabelled(page->Widgets(), "MainMenu")->Activate(false);
    // Reads the queue directly instead of through TakeCommands, because the popup object itself is
    // needed and not just the command's text form.
    std::vector<Menu::Command>& commands = Menu::Controller().commands;
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_EQ(commands[0].kind, Menu::CommandKind::ShowPopup);
    // Takes ownership of the popup before the queue is cleared; clearing first would destroy it
    // together with its command.
    const std::unique_ptr<Engine::UI::Popup> popup = std::move(commands[0].popup);
    // Leaves the queue empty, so the command from Yes is the only one in the check below.
    commands.clear();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(LabelsOf(ButtonsOf(*popup->Children())), (Strings{"Yes", "No"}));
    ButtonLabelled(*popup->Children(), "Yes")->Activate(false);
    EXPECT_EQ(GamePageScope::TakeCommands(), (Strings{"0:7"})) << "QuitToMainMenu";
}

TEST(InGamePagesTest, EscapeEastAndStartResumeTheGame) {
    const GameConfigScope config;
    const int savedGame = Engine::Core::App().gameIndex;
    SdlSession sdl;
    ASSERT_TRUE(sdl.Ok()) << sdl.Error();
    // Input is reset for the second game before the pad is opened and input starts; the game index
    // saved above is put back at the end.
    ResetInputForTest(1);
    VirtualGamepad pad;
    ASSERT_TRUE(pad.Ok());
    Engine::Input::Initialize();
    {
        GamePageScope scope(1);
        SetInGameTexts();
        const std::unique_ptr<Engine::UI::Page> page = Menu::MakeInGameMenuPage();
        // Escape, the east button and Start, in the order of the test's name. Each must be handled
        // and post exactly one resume command; taking the commands each time keeps one event's
        // result out of the next check.
        for (const Event& event : {KeyPress(41), PadButtonPress(1, pad.Id()),
                                   PadButtonPress(6, pad.Id())}) {
            EXPECT_TRUE(page->HandleEvent(event, {}));
            EXPECT_EQ(GamePageScope::TakeCommands(), (Strings{"0:5"})) << "ResumeGame";
        }
        // The second argument marks the key as held. Without this rule, the Escape press that
        // opened the menu could close it again while the key is still down.
        page->HandleEvent(KeyPress(41, true), {});
        EXPECT_TRUE(GamePageScope::TakeCommands().empty()) << "a held Escape";
    }
    Engine::Input::Shutdown();
    ResetInputForTest(savedGame);
}

TEST(InGamePagesTest, EscapeOnTheGameOverPageGoesBack) {
    GamePageScope scope(1);
    GamePageScope::SetMenuTexts({{"P_GameOver", "Retry", "Retry"}, {"P_GameOver", "Quit", "Quit"}});
    const std::unique_ptr<Engine::UI::Page> page = Menu::MakeGameOverPage();
    EXPECT_EQ(Entries(*page), (Strings{"Retry", "Quit"}));
    EXPECT_TRUE(page->HandleEvent(KeyPress(41), {}));
    EXPECT_EQ(GamePageScope::TakeCommands(), (Strings{"0:0"})) << "GoBack: nothing with an empty back stack";
    // Retry must post a command of its own, different from the one Escape posts.
    ButtonLabelled(page->Widgets(), "Retry")->Activate(false);
    EXPECT_EQ(GamePageScope::TakeCommands(), (Strings{"0:2"}));
}

} // namespace

namespace {

// Slot 23 empties the sound channels in the first two games: a sound started on slot 2 leaves its
// channel's stack at the game-over page's first update.
TEST(InGamePagesThreadedTest, TheGameOverPageClearsTheChannelsThroughSlotTwentyThreeInTheFirstTwoGames) {
    const GameConfigScope config;
    const int savedGame = Engine::Core::App().gameIndex;
    constexpr std::uint32_t Sound = 0x190003;
    using State = Engine::Audio::Session::GameSoundState;
    // Adds up the stack sizes of all channels and looks up the current state on each call, so it
    // needs a running session.
    const auto entries = [] {
        std::size_t count = 0;
        for (const auto& channel : State::Current()->channels)
            count += channel.entries.size();
        return count;
    };
    for (const int game : {0, 1}) {
        ResetInputForTest(game);
        SessionSounds sounds(game, {Sound});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        GamePageScope scope(game);
        // Checked before entries() runs, because that lambda dereferences the pointer.
        ASSERT_NE(State::Current(), nullptr);
        Engine::Menu::PlaySlotSound(2, static_cast<std::int32_t>(Sound));
        // Proves that something was there to clear; otherwise the zero below would hold even if
        // the page did nothing.
        ASSERT_GT(entries(), 0u) << "game " << game;
        const std::unique_ptr<Engine::UI::Page> page = Engine::Menu::MakeGameOverPage();
        // One update is enough to clear the stacks, and the count is taken straight after it.
        page->Update({});
        EXPECT_EQ(entries(), 0u) << "game " << game;
    }
    ResetInputForTest(savedGame);
}

} // namespace
