// The save page: the empty slot, saving over a saved game after the question, the selection wrapping
// backwards, the delete flow, the cancel input and the scripts' save questions.
#include "menus/pages/SavePagesFixture.h"

#include "core/platform/Events.h"
#include "menus/MenuHooks.h"
#include "menus/MenuSounds.h"
#include "menus/PageFactory.h"
#include "menus/ScriptMenus.h"
#include "menus/pages/LoadSavedGamePage.h"
#include "menus/pages/SaveGamePage.h"
#include "support/MenuSoundRecorder.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
namespace UI = Engine::UI;
using Karnwick::Testing::SavePagesTest;
using Karnwick::Testing::Widgets;
using Words = std::vector<std::string>;

using SaveGamePageTest = SavePagesTest;

// The one save makes two rows, because row 0 is the empty slot. Slot -1 in the save command stands
// for a new file, and no popup comes before it.
TEST_F(SaveGamePageTest, TheEmptySlotSavesANewFileAtOnceAndCannotBeDeleted) {
    UseGame(0);
    ActivateProfile();
    WriteSave(4, {2024, 7, 3, 9, 5, 0, 0});
    UI::SaveGame page(nullptr);
    ASSERT_EQ(page.List()->Entries().size(), 2u);
    EXPECT_EQ(page.List()->Entries()[0].date, "--/--/---- --:--");
    EXPECT_EQ(page.List()->Entries()[0].description, "P_SaveGame.EmptySlot");
    EXPECT_EQ(page.List()->Selected(), 0u);
    page.Layout({});
    EXPECT_FALSE(page.DeleteButton()->enabled);
    EXPECT_TRUE(page.SaveButton()->enabled);
    page.SaveButton()->Activate(false);
    EXPECT_EQ(Drain(), (Words{"save -1"}));
    // Called directly, past the disabled button, the delete must still do nothing while the empty
    // slot is selected.
    page.ConfirmDelete();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SaveGamePageTest, OnlyTheSecondGamesEmptySlotHasALineOfHyphens) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        UseGame(game);
        UI::SaveGame page(nullptr);
        EXPECT_EQ(page.BuildRows()[0].description,
                  game == 1 ? "P_SaveGame.EmptySlot\n-------------" : "P_SaveGame.EmptySlot");
    }
}

TEST_F(SaveGamePageTest, SavingOverASavedGameAsksFirst) {
    UseGame(1);
    ActivateProfile();
    // Save 8 is newer than save 3 and so takes row 1. The ordinals differ from the row numbers on
    // purpose: the command must carry the file's ordinal, 8, and not the row.
    WriteSave(3, {2024, 7, 3, 9, 5, 0, 0});
    WriteSave(8, {2024, 7, 4, 9, 5, 0, 0});
    UI::SaveGame page(nullptr);
    page.List()->Select(1, false);
    page.Layout({});
    EXPECT_TRUE(page.DeleteButton()->enabled);
    page.SaveSelected();
    EXPECT_EQ(Drain(), (Words{"popup SaveOverwriteConfirm.Text"}));
    // No closes only the question and sends no save, so the page can ask again.
    Press("SaveOverwriteConfirm.No");
    EXPECT_EQ(Drain(), (Words{"close"}));
    page.SaveSelected();
    // Drops the second popup command, so the last check sees only what Yes causes: the popup
    // closes first, then the save is sent.
    Drain();
    Press("SaveOverwriteConfirm.Yes");
    EXPECT_EQ(Drain(), (Words{"close", "save 8"})) << "row 1 is the newest save";
}

// The rows are the empty slot, save 1 (5 July), save 2 (4 July) and save 0 (3 July). A step
// backwards from row 0 therefore lands on row 3, and saving there overwrites save 0.
TEST_F(SaveGamePageTest, BackwardsFromTheEmptySlotWrapsToTheOldestSave) {
    UseGame(0);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    WriteSave(1, {2024, 7, 5, 9, 5, 0, 0});
    WriteSave(2, {2024, 7, 4, 9, 5, 0, 0});
    UI::SaveGame page(nullptr);
    page.List()->Step(0, false);
    EXPECT_EQ(page.List()->Selected(), 3u);
    page.SaveSelected();
    Drain();
    Press("SaveOverwriteConfirm.Yes");
    EXPECT_EQ(Drain(), (Words{"close", "save 0"}));
}

TEST_F(SaveGamePageTest, DeletingTheOnlySaveLeavesTheEmptySlotSelectedAndThePageOpen) {
    UseGame(2);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    UI::SaveGame page(nullptr);
    page.List()->Select(1, false);
    page.Layout({});
    // The button only asks. The file is removed after Yes, and the single "close" belongs to the
    // popup, with no command to leave the page.
    page.DeleteButton()->Activate(false);
    EXPECT_EQ(Drain(), (Words{"popup SaveDeleteConfirm.Text"}));
    Press("SaveDeleteConfirm.Yes");
    EXPECT_EQ(Drain(), (Words{"close"}));
    EXPECT_FALSE(std::filesystem::exists(SavePath(0)));
    // The deleted save was row 1, which no longer exists, so the selection must fall back to row 0
    // and the Delete button must turn off with it.
    EXPECT_EQ(page.List()->Entries().size(), 1u);
    EXPECT_EQ(page.List()->Selected(), 0u);
    EXPECT_FALSE(page.DeleteButton()->enabled);
}

TEST_F(SaveGamePageTest, WithoutAProfileNothingSavesOrDeletesButBackCancels) {
    UseGame(1);
    // The page still builds its empty slot without a profile, so there is a selected row, and it
    // is CanSave that stops the save.
    UI::SaveGame page(nullptr);
    EXPECT_FALSE(page.CanSave());
    EXPECT_EQ(page.List()->Entries().size(), 1u);
    EXPECT_FALSE(page.SaveButton()->enabled);
    page.SaveSelected();
    EXPECT_TRUE(Drain().empty());
    // The footer's Back is the last button in the widget order, so a button added after it would
    // break this lookup.
    Widgets<UI::Button>(page.Widgets()).back()->Activate(false);
    EXPECT_EQ(Drain(), (Words{"leave save menu"})) << "the footer's Back";
}

TEST_F(SaveGamePageTest, EscapePlaysTheBackSoundInTheFirstTwoGamesThenCancels) {
    for (const int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        UseGame(game);
        // Made before the page and anew for each game, so a sound played while the page is built
        // would also fail the comparison.
        Karnwick::Testing::MenuSoundRecorder sounds;
        UI::SaveGame page(nullptr);
        page.Back();
        EXPECT_EQ(Drain(), (Words{"leave save menu"}));
        using Played = Karnwick::Testing::MenuSoundRecorder::Played;
        const std::vector<Played> expected =
            game == 2 ? std::vector<Played>{} : std::vector<Played>{{0xF00E0005u, 2, false}};
        EXPECT_EQ(sounds.Sounds(), expected);
    }
}

TEST_F(SaveGamePageTest, TheScriptsSaveQuestionsReadTheirSectionAndAnswerOneOrTwo) {
    struct Case {
        int id;
        const char* message;
    };
    UseGame(0);
    // The two questions differ in section and also in the name of their message: 19 reads "Text"
    // and 18 reads "Title".
    for (const Case c : {Case{19, "SaveAbortConfirm.Text"}, Case{18, "P_SaveConfirmation.Title"}}) {
        SCOPED_TRACE(c.id);
        UI::ChildList widgets = Menu::BuildSaveConfirmation(c.id, 0x10005);
        const auto texts = Widgets<UI::Text>(widgets);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front()->Label(), c.message);
        const std::string section = c.id == 19 ? "SaveAbortConfirm" : "P_SaveConfirmation";
        Karnwick::Testing::FindButton(widgets, section + ".Yes")->Activate(false);
        EXPECT_EQ(Drain(), (Words{"answer 1"}));
        // The widgets are built again for No, so an earlier answer on the same set cannot affect
        // this one.
        UI::ChildList again = Menu::BuildSaveConfirmation(c.id, 0x10005);
        Karnwick::Testing::FindButton(again, section + ".No")->Activate(false);
        EXPECT_EQ(Drain(), (Words{"answer 2"}));
    }
}

TEST_F(SaveGamePageTest, TheFactoryBuildsTheSavePagesAndTheQuestionAnswersThePendingRequest) {
    UseGame(1);
    // Takes out the builder that was set before, so the controller makes the real pages, which the
    // casts below check. The returned builder is put back at the end.
    const Menu::PageBuilder counting = Menu::SetPageBuilderForTesting(nullptr);
    const Menu::ControllerState& c = Menu::Controller();
    ASSERT_TRUE(Menu::OpenSaveMenu(3));
    // Opening only starts the change of menu, so some ticks must pass before the page can be
    // examined.
    Ticks(5);
    EXPECT_NE(dynamic_cast<UI::SaveGame*>(c.page.get()), nullptr);
    Menu::CloseMenus();
    ASSERT_TRUE(Show(10));
    EXPECT_NE(dynamic_cast<UI::LoadSavedGame*>(c.page.get()), nullptr);
    Menu::CloseMenus();

    // The token ties the answer to this request. A token of 0 means the menu was not opened.
    const std::uint32_t token = Menu::OpenMenuForScript(19);
    ASSERT_NE(token, 0u);
    Ticks(5);
    ASSERT_EQ(c.currentId, 19);
    UI::Button* yes = Karnwick::Testing::FindButton(c.page->Widgets(), "SaveAbortConfirm.Yes");
    ASSERT_NE(yes, nullptr);
    yes->Activate(false);
    // The answer is read after one more tick, and Yes gives 1 here as it does in the question's
    // own test.
    Ticks(1);
    EXPECT_EQ(Menu::ScriptAnswer(token), 1);
    Menu::CloseMenus();
    Menu::SetPageBuilderForTesting(counting);
}

} // namespace
