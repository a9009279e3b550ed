// The new-game page's difficulties and the special load page's paging through its maps.
#include "menus/FrontPageFixture.h"

#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/pages/StartPages.h"
#include "ui/widgets/Button.h"

namespace {

namespace Menu = Engine::Menu;
namespace kt = Karnwick::Testing;
using Menu::CommandKind;

class StartPagesTest : public kt::FrontPageTest {
protected:
    void SetUp() override {
        kt::FrontPageTest::SetUp();
        Engine::Core::App().gameIndex = 1;
    }
    // Moves ownership from the base pointer to the typed one. If the factory gives another page
    // type for id 28, the failure is recorded and null is returned.
    std::unique_ptr<Engine::UI::SpecialLoad> SpecialLoad() {
        std::unique_ptr<Engine::UI::Page> page = Build(28);
        auto* special = dynamic_cast<Engine::UI::SpecialLoad*>(page.get());
        EXPECT_NE(special, nullptr);
        page.release();
        return std::unique_ptr<Engine::UI::SpecialLoad>(special);
    }
    // The labels of the enabled entries.
    static std::vector<std::string> Shown(const Engine::UI::SpecialLoad& page) {
        std::vector<std::string> shown;
        for (const Engine::UI::Button* entry : page.entries)
            if (entry->enabled)
                shown.push_back(entry->Label());
        return shown;
    }
    static std::string MapName(int n) {
        // The number is padded to two digits, as in "Map 07". The buffer fits the longest int: 4
        // characters of "Map ", up to 11 for the number and the closing zero make 16.
        char name[16];
        std::snprintf(name, sizeof name, "Map %02d", n);
        return name;
    }
};

TEST_F(StartPagesTest, NewGameOffersFourDifficultiesWithTheFocusOnNormal) {
    const std::unique_ptr<Engine::UI::Page> page = Build(27);
    ASSERT_NE(page, nullptr);
    std::vector<Engine::UI::Button*> buttons = kt::FindWidgets<Engine::UI::Button>(page->Widgets());
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(Labels(buttons), (std::vector<std::string>{"Easy", "Normal", "Hard", "Impossible", "Back"}));
    for (int difficulty = 0; difficulty < 4; ++difficulty) {
        SCOPED_TRACE(difficulty);
        // The first four buttons stand in order of difficulty, so a button's index is the value
        // its command must carry.
        Menu::Command command = Press(*buttons[static_cast<std::size_t>(difficulty)]);
        EXPECT_EQ(command.kind, CommandKind::StartNewGame);
        EXPECT_EQ(command.first, difficulty);
        // Normal is index 1, and it is the one difficulty that asks for the focus.
        EXPECT_EQ(buttons[static_cast<std::size_t>(difficulty)]->focusRequest, difficulty == 1 ? 1 : 0);
    }
    Menu::Command back = Press(*buttons[4]);
    EXPECT_EQ(back.kind, CommandKind::Action);
    EXPECT_EQ(back.first, static_cast<std::int64_t>(Menu::MenuAction::GoBack));
    EXPECT_EQ(buttons[4]->gamepadUsable, 0);
}

TEST_F(StartPagesTest, FifteenMapsFitOnOneScreen) {
    // The names are loaded before the page is built, here and in the next test. Fifteen is the
    // edge case: a full screen with nothing to page to.
    LoadMapNames(15);
    const std::unique_ptr<Engine::UI::SpecialLoad> page = SpecialLoad();
    EXPECT_EQ(Shown(*page).size(), 15u);
    EXPECT_EQ(page->next->enabled, 0);
    EXPECT_EQ(page->previous->enabled, 0);
}

TEST_F(StartPagesTest, FortyMapsPageByFifteenAndStopAtTheLastFull) {
    LoadMapNames(40);
    const std::unique_ptr<Engine::UI::SpecialLoad> page = SpecialLoad();
    EXPECT_EQ(page->first, 0u);
    EXPECT_EQ(page->next->enabled, 1);
    EXPECT_EQ(page->previous->enabled, 0);
    page->next->Activate(false);
    EXPECT_EQ(page->first, 15u);
    // A full step would go to 15 + 15 = 30 and leave five places empty. The start stops at 40 - 15
    // = 25 instead, so the last screen shows maps 25 to 39.
    page->next->Activate(false);
    EXPECT_EQ(page->first, 25u);
    EXPECT_EQ(page->next->enabled, 0);
    EXPECT_EQ(Shown(*page).front(), MapName(25));
    EXPECT_EQ(Shown(*page).back(), MapName(39));
    // Going back takes full steps from where the page stands: 25 - 15 = 10, and then 10 - 15 stops
    // at 0. The starts on the way back (10, 0) therefore differ from those on the way forward (15,
    // 25).
    page->previous->Activate(false);
    EXPECT_EQ(page->first, 10u);
    page->previous->Activate(false);
    EXPECT_EQ(page->first, 0u);
    EXPECT_EQ(page->previous->enabled, 0);

    // Entry i starts map first + i in race mode 0.
    page->next->Activate(false);
    // One step forward from 0 makes the first map 15, so entry 3 starts map 15 + 3 = 18.
    Menu::Command load = Press(*page->entries[3]);
    EXPECT_EQ(load.kind, CommandKind::LoadMap);
    EXPECT_EQ(load.first, 18);
    EXPECT_EQ(load.second, 0);
}

TEST_F(StartPagesTest, NoMapsShowFifteenDisabledEntries) {
    // No names are loaded in this test, so the page has to cope with an empty list of maps.
    const std::unique_ptr<Engine::UI::SpecialLoad> page = SpecialLoad();
    EXPECT_TRUE(page->maps.empty());
    EXPECT_TRUE(Shown(*page).empty());
    // The unused entries still exist, and their labels must be empty as well as the entries
    // disabled.
    for (const Engine::UI::Button* entry : page->entries)
        EXPECT_EQ(entry->Label(), "");
    EXPECT_EQ(page->next->enabled, 0);
    EXPECT_EQ(page->previous->enabled, 0);
}

} // namespace
