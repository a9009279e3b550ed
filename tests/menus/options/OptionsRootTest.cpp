// The Options root page: its five entries in every game, the second game's backdrop, and the way to the
// Sounds page and back through the page factory and the controller's back stack.
#include "menus/PageFixture.h"

#include "menus/MenuCommands.h"
#include "menus/PageFactory.h"
#include "menus/options/GameOptionsPage.h"
#include "menus/options/OptionsRoot.h"
#include "menus/options/SoundsPage.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Texture.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
namespace UI = Engine::UI;
using Karnwick::Testing::FindButton;
using Karnwick::Testing::MenuPageTest;
using Karnwick::Testing::Widgets;

// Runs the page tests with the real page factory in place of the fixture's page builder.
class OptionsRootTest : public MenuPageTest {
protected:
    void SetUp() override {
        MenuPageTest::SetUp();
        // The call returns the builder it replaces, which is kept for TearDown.
        counting_ = Menu::SetPageBuilderForTesting(nullptr); // the factory's own pages
    }
    void TearDown() override {
        // The menus are closed first, while the factory is still in place; the fixture's own
        // teardown comes last, with its builder back.
        Menu::CloseMenus();
        Menu::SetPageBuilderForTesting(counting_);
        MenuPageTest::TearDown();
    }

private:
    Menu::PageBuilder counting_ = nullptr;
};

TEST_F(OptionsRootTest, EveryGameListsTheFiveEntriesAndOnlyTheSecondShowsTheBackdrop) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        UseGame(game);
        // Games count from 0, so the second game, the one with a backdrop texture, is game 1.
        UI::ChildList widgets = Menu::BuildOptionsPage();
        std::vector<std::string> labels;
        for (const UI::Button* button : Widgets<UI::Button>(widgets))
            labels.push_back(button->Label());
        EXPECT_EQ(labels, (std::vector<std::string>{"P_Options.Controls", "P_Options.Game", "P_Options.Video",
                                                    "P_Options.Sounds", "Language", "P_Options.Back"}));
        EXPECT_EQ(Widgets<UI::Texture>(widgets).size(), game == 1 ? 1u : 0u);
        // Ids in the order of the first five buttons: index 3 is "P_Options.Sounds" and must post
        // "open 25". Back is the sixth button and is checked separately.
        const std::vector<int> opened{22, 23, 24, 25, 26};
        for (std::size_t i = 0; i < opened.size(); ++i) {
            Widgets<UI::Button>(widgets)[i]->Activate(false);
            EXPECT_EQ(Drain(), (std::vector<std::string>{"open " + std::to_string(opened[i])}));
        }
        FindButton(widgets, "P_Options.Back")->Activate(false);
        EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
    }
}

TEST_F(OptionsRootTest, TheFactoryBuildsTheOptionsPagesForTheirIds) {
    UseGame(0);
    // BuildPage takes no id; it builds the page for the controller's currentId, which must
    // therefore be set first.
    const auto build = [](int id) {
        Menu::Controller().currentId = id;
        return Menu::BuildPage();
    };
    EXPECT_NE(dynamic_cast<UI::GameOptions*>(build(23).get()), nullptr);
    EXPECT_NE(dynamic_cast<UI::Sounds*>(build(25).get()), nullptr);
    const std::unique_ptr<UI::Page> root = build(21);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(FindButton(root->Widgets(), "P_Options.Sounds"), nullptr);
    // Leaves no page id behind in the global controller.
    Menu::Controller().currentId = 0;
}

// Walks main menu, 21, 25, 21, main menu, so each "back" must return to the page that opened the
// current one.
TEST_F(OptionsRootTest, BackFromSoundsReturnsHereAndBackHereToTheOpener) {
    UseGame(1);
    // A reference, so each check sees the controller as it is now. The page object changes on the
    // way, which is why every button is looked up anew.
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Show(Menu::MainMenuId));
    Menu::Command::Post(Menu::Command::OpenPage(21));
    // Posting or pressing only queues a command; the ticks carry it out, so the id is checked
    // after them.
    Ticks(5);
    ASSERT_EQ(c.currentId, 21);
    ASSERT_NE(FindButton(c.page->Widgets(), "P_Options.Sounds"), nullptr);
    FindButton(c.page->Widgets(), "P_Options.Sounds")->Activate(false);
    Ticks(5);
    ASSERT_EQ(c.currentId, 25);
    ASSERT_NE(dynamic_cast<UI::Sounds*>(c.page.get()), nullptr);
    FindButton(c.page->Widgets(), "P_SoundsMenu.Back")->Activate(false);
    Ticks(5);
    EXPECT_EQ(c.currentId, 21);
    FindButton(c.page->Widgets(), "P_Options.Back")->Activate(false);
    Ticks(5);
    EXPECT_EQ(c.currentId, Menu::MainMenuId);
}

} // namespace
