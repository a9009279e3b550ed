// The menu commands: the state each one checks, what stops an execution, the popups, and the game requests
// through the scripts' menu controllers.
#include "menus/MenuFixture.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/MenuHooks.h"
#include "support/WidgetProbe.h"
#include "ui/widgets/Popup.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::MenuTest;
using Menu::Command;
using Menu::MenuAction;
using Menu::OpenMode;
using Menu::TransitionState;

using CommandsTest = MenuTest;

// The token is captured by the choice's action and not otherwise used. Its use count therefore
// tells whether a popup, or a queued command holding one, is still alive.
std::unique_ptr<Engine::UI::Popup> OkPopup(std::shared_ptr<int> token = nullptr) {
    std::vector<Engine::UI::PopupChoice> choices(1);
    choices[0].label = "OK";
    choices[0].action = [token] { Command::Post(Command::Action(MenuAction::ClosePopup)); };
    return Engine::UI::MakeChoicePopup("Saved.", std::move(choices));
}

// The first open starts a change to page 25, and a change in progress refuses the second. The
// result reports that something was carried out, so the later refusal does not turn it to false,
// and the refused command is still taken off the queue.
TEST_F(CommandsTest, TwoOpensInAFrameTheSecondRefusedAndTheResultTrue) {
    ASSERT_TRUE(Show(21));
    Command::Post(Command::OpenPage(25));
    Command::Post(Command::OpenPage(26));
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    EXPECT_EQ(Menu::Controller().pendingId, 25);
    EXPECT_TRUE(Menu::Controller().commands.empty());
    EXPECT_FALSE(Menu::ExecuteCommands({})) << "an empty queue";
}

TEST_F(CommandsTest, BackWithAnEmptyStackOrOnAPendingSaveQuestionDoesNothing) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    // Page 21 was opened from nothing, so there is no page to return to.
    Command::Post(Command::Action(MenuAction::GoBack));
    EXPECT_FALSE(Menu::ExecuteCommands({}));
    EXPECT_EQ(c.state, TransitionState::Idle);

    ASSERT_NE(Menu::OpenMenuForScript(18), 0u);
    Ticks(5);
    ASSERT_EQ(c.currentId, 18);
    // The stack now holds 21, so going back would have a target. The refusal that follows can only
    // come from the unanswered question.
    ASSERT_EQ(c.backStack, (std::vector<int>{21}));
    Command::Post(Command::Action(MenuAction::GoBack));
    EXPECT_FALSE(Menu::ExecuteCommands({}));
    EXPECT_EQ(c.state, TransitionState::Idle) << "the save question must be answered";
}

TEST_F(CommandsTest, AnswerThreeIsTakenOnlyOnTheScriptQuestionPage) {
    for (const int id : {44, 46}) {
        SCOPED_TRACE(id);
        // Closing first lets each id open from nothing, without the request or page left by the
        // round before.
        Menu::CloseMenus();
        const std::uint32_t token = Menu::OpenMenuForScript(id);
        ASSERT_NE(token, 0u);
        Ticks(3);
        Command::Post(Command::AnswerScript(token, 3));
        Menu::ExecuteCommands({});
        // On page 46 the answer 3 is stored, the request stops pending and the menu closes. On
        // page 44 the answer still reads 0, the request waits and the page stays.
        EXPECT_EQ(Menu::ScriptAnswer(token), id == 46 ? 3 : 0);
        EXPECT_EQ(Menu::ScriptRequests().pending, id == 44);
        EXPECT_EQ(Menu::IsActive(), id == 44) << "an accepted answer closes the page";
    }
}

TEST_F(CommandsTest, ANewGameStartsFromTheMainMenuInTheFirstGameAndFromPage27InTheOthers) {
    // Fetching this controller gives the request a target. The next test leaves it out, and the
    // same command fails there.
    vur::ziz::GameObject& frontEnd = MenuController(FrontEndKey);
    // The index counts from 0, so 1 is the second game, where the main menu, page 2, may not start
    // a new game.
    Engine::Core::App().gameIndex = 1;
    ASSERT_TRUE(Show(2));
    Command::Post(Command::StartNewGame(1));
    EXPECT_FALSE(Menu::ExecuteCommands({}));
    EXPECT_EQ(Delivered(frontEnd), 0u);
    EXPECT_TRUE(Menu::IsActive());

    ASSERT_TRUE(Show(27));
    Command::Post(Command::StartNewGame(1));
    // Queued behind the start to show that a delivered request ends the execution: the menus close
    // and this open is thrown away with the rest of the queue.
    Command::Post(Command::OpenPage(21));
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    // Request 999 with the difficulty, which the second game's script gets as it is.
    EXPECT_EQ(Requests(frontEnd), (std::vector<Karnwick::Testing::MenuBridgeDouble::Request>{{999, 1}}));
    EXPECT_FALSE(Menu::IsActive()) << "the menus close; the later open is dropped";
    EXPECT_TRUE(Menu::Controller().commands.empty());
    Engine::Log::Close(); // info lines are flushed on close
    EXPECT_EQ(Karnwick::Testing::ReadLog(), "[info] menu: start new game requested (difficulty 1)\n");
}

TEST_F(CommandsTest, ARefusedRequestStopsTheExecutionAndChangesNothing) {
    ASSERT_TRUE(Show(27));
    Engine::Core::App().gameIndex = 1;
    Command::Post(Command::StartNewGame(0));
    Command::Post(Command::OpenPage(21));
    // The result is true although the request found no target. Page 27 staying idle shows that the
    // open queued behind it was not carried out either.
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    EXPECT_EQ(Menu::Controller().currentId, 27);
    EXPECT_EQ(Menu::Controller().state, TransitionState::Idle);
    EXPECT_TRUE(Menu::IsTopPageIdle(Menu::Controller().page.get()));
    // The error line can be read without closing the log first, unlike the info line in the test
    // above.
    EXPECT_EQ(Karnwick::Testing::ReadLog(),
              "[error] menu controller: frontend target is unavailable for command 999\n");
}

TEST_F(CommandsTest, AfterClosingThePopupTheNextCommandSeesNoOverlayAndThePageFadesInFromZero) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    Command::Post(Command::ShowPopup(OkPopup()));
    EXPECT_TRUE(Menu::ExecuteCommands({0.25f, 0.5f}));
    ASSERT_NE(c.overlay, nullptr);
    EXPECT_TRUE(c.restorePointer);
    EXPECT_FALSE(Menu::OpenMenu(25, OpenMode::Forward));

    // Both commands run in one execution. The close must take effect before the open is looked at,
    // or the overlay would refuse page 25 as it did just above.
    Command::Post(Command::Action(MenuAction::ClosePopup));
    Command::Post(Command::OpenPage(25));
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    EXPECT_EQ(c.overlay, nullptr);
    EXPECT_EQ(c.pendingId, 25) << "the open saw no overlay";
    EXPECT_EQ(c.state, TransitionState::Opening) << "the fade-in is armed only when the state stayed idle";

    // The change to page 25 is still under way, so the second half starts afresh. With the close
    // alone in the queue, the page fades in again from 0.
    Menu::CloseMenus();
    ASSERT_TRUE(Show(21));
    Command::Post(Command::ShowPopup(OkPopup()));
    Menu::ExecuteCommands({});
    Command::Post(Command::Action(MenuAction::ClosePopup));
    EXPECT_TRUE(Menu::ExecuteCommands({}));
    EXPECT_EQ(c.fade, 0.0f);
    EXPECT_EQ(c.state, TransitionState::Revealing);
}

TEST_F(CommandsTest, APopupPostedByAPageThatWasRebuiltIsDroppedWithItsActions) {
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(21));
    auto token = std::make_shared<int>(0);
    Command::Post(Command::RebuildPage());
    Command::Post(Command::ShowPopup(OkPopup(token)));
    // One reference is held here and one by the action inside the queued popup.
    EXPECT_EQ(token.use_count(), 2);
    Menu::ExecuteCommands({});
    EXPECT_EQ(c.overlay, nullptr);
    EXPECT_EQ(token.use_count(), 1) << "the popup was destroyed";
    // The rebuild makes the new page before destroying the old one, under the same id. The popup
    // was posted while the old page was open, so it is dropped even though page 21 is still
    // showing.
    EXPECT_EQ(pages.Journal(), (std::vector<std::string>{"build 21", "build 21", "destroy 21"}));
    EXPECT_TRUE(c.backStack.empty()) << "a rebuild keeps the stack";
}

TEST_F(CommandsTest, CommandsForAPageThatIsGoneChangeNothing) {
    ASSERT_TRUE(Show(21));
    struct Case {
        const char* name;
        // A plain function pointer, so the table holds no live commands. Each one is made just
        // before it is posted, with page 21 already open.
        Command (*make)();
    };
    const Case cases[] = {
        {"retry off the Game Over page", [] { return Command::Action(MenuAction::Retry); }},
        {"save off the save page", [] { return Command::SaveGameToSlot(1); }},
        {"load off the load page", [] { return Command::LoadSavedGame(0, 3); }},
        {"map off the Special Load page", [] { return Command::LoadMap(3, 0); }},
        {"an answer off a script page", [] { return Command::AnswerScript(0x10000, 1); }},
        {"a campaign off the profile pages", [] { return Command::SwitchCampaign(1, L"p"); }},
        {"credits in the second game", [] { return Command::Action(MenuAction::PlayCredits); }},
        {"resume with no in-game menu", [] { return Command::Action(MenuAction::ResumeGame); }},
        {"a moved-from command",
         [] {
             // The contents go to the second command, which dies when the lambda returns. What
             // gets posted is the emptied one, and it must execute as nothing.
             Command moved = Command::OpenPage(25);
             Command taken(std::move(moved));
             return moved;
         }},
    };
    // Needed by the credits case, which is refused because the second game is running.
    Engine::Core::App().gameIndex = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Command::Post(k.make());
        // Each round must leave page 21 open and idle, because the next case relies on the same
        // starting state.
        EXPECT_FALSE(Menu::ExecuteCommands({}));
        EXPECT_TRUE(Menu::IsTopPageIdle(Menu::Controller().page.get()));
        EXPECT_EQ(Menu::Controller().currentId, 21);
    }
    EXPECT_EQ(Karnwick::Testing::ReadLog(), "");
}

TEST_F(CommandsTest, AUrlGoesToTheOpenerAndItsFailureIsLogged) {
    // Static, so that the lambda can write to it without a capture.
    static std::string opened;
    const Menu::UrlOpener previous =
        Menu::SetUrlOpenerForTesting([](const std::string& url, std::string& error) {
            opened = url;
            error = "no browser";
            return false;
        });
    ASSERT_TRUE(Show(21));
    Command::Post(Command::OpenUrl("https://example.invalid/"));
    // The opener was called, but its false return makes the execution report false, and the text
    // it left in error ends the log line.
    EXPECT_FALSE(Menu::ExecuteCommands({}));
    Menu::SetUrlOpenerForTesting(previous);
    EXPECT_EQ(opened, "https://example.invalid/");
    EXPECT_EQ(Karnwick::Testing::ReadLog(),
              "[error] ui: unable to open 'https://example.invalid/': no browser\n");
}

} // namespace
