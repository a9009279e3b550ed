// The load page: its list and buttons, the picture of the selected save, the first focus, Load and the
// delete flow with its failure.
#include "menus/pages/SavePagesFixture.h"

#include "input/Actions.h"
#include "input/DeviceState.h"
#include "menus/pages/LoadSavedGamePage.h"
#include "menus/pages/SavepointPreview.h"
#include "support/BlockedFile.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/SavedGameList.h"
#include "ui/widgets/Texture.h"

#include <gtest/gtest.h>

namespace {

namespace UI = Engine::UI;
using Karnwick::Testing::BlockedFile;
using Karnwick::Testing::SavePagesTest;
using Karnwick::Testing::Widgets;
using Words = std::vector<std::string>;

// Keeps the last used input device across each test, because the focus test overwrites this
// global. It is saved after the base class sets up and restored before the base class tears down.
class LoadSavedGamePageTest : public SavePagesTest {
protected:
    void SetUp() override {
        SavePagesTest::SetUp();
        device_ = Engine::Input::GlobalDeviceState().lastDevice;
    }
    void TearDown() override {
        Engine::Input::GlobalDeviceState().lastDevice = device_;
        SavePagesTest::TearDown();
    }
    static UI::PointerState Pointer() { return {}; }

private:
    std::int32_t device_ = 0;
};

TEST_F(LoadSavedGamePageTest, TheNewestSaveIsSelectedWithItsPictureAndLoadPostsItsSlot) {
    UseGame(0);
    ActivateProfile();
    // Slot 0 holds the older save and slot 1 the newer. The list puts the newest first, so list
    // row 0 is slot 1 and row 1 is slot 0.
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0}, 43);
    WriteSave(1, {2024, 7, 4, 9, 5, 0, 0}, 12);
    UI::LoadSavedGame page(nullptr);
    ASSERT_EQ(page.List()->Entries().size(), 2u);
    EXPECT_EQ(page.List()->Entries()[0].date, "07/04/2024 09:05");
    EXPECT_EQ(page.List()->Entries()[1].hasPercentage, 0) << "savepoint 43 has no percent";
    EXPECT_TRUE(page.LoadButton()->enabled);
    EXPECT_TRUE(page.DeleteButton()->enabled);
    const auto pictures = Widgets<UI::HollowmereSavepointPreview>(page.Preview()->OwnChildren());
    ASSERT_EQ(pictures.size(), 1u);
    // Savepoint 12 shows picture 11.
    EXPECT_EQ(pictures[0]->Number(), 11);
    page.LoadSelected();
    // The command carries the slot and then the savepoint, not the list row.
    EXPECT_EQ(Drain(), (Words{"load 1 12"}));

    page.List()->Select(1, false);
    // Selecting a row is followed by a layout before the preview is read, and the preview's
    // children are fetched afresh rather than reused from above.
    page.Layout(Pointer());
    const auto second = Widgets<UI::HollowmereSavepointPreview>(page.Preview()->OwnChildren());
    ASSERT_EQ(second.size(), 1u);
    // Savepoint 43, the one without a percentage, shows picture 99 instead of 42.
    EXPECT_EQ(second[0]->Number(), 99);
    // Goes through the button this time; it must post the same kind of command as LoadSelected
    // does.
    page.LoadButton()->Activate(false);
    EXPECT_EQ(Drain(), (Words{"load 0 43"}));
}

TEST_F(LoadSavedGamePageTest, TheSecondGameShowsThePictureOfTheKeyAndTheThirdNone) {
    UseGame(1);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0}, 47);
    {
        UI::LoadSavedGame page(nullptr);
        const auto pictures = Widgets<UI::Texture>(page.Preview()->OwnChildren());
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->image, (UI::ImageSource{0xAC008886u, 0}));
        EXPECT_EQ(pictures[0]->colour, 0xFF7F7F7Fu);
        // Counts over the whole page, so a second picture placed outside the preview would be
        // noticed.
        EXPECT_EQ(Widgets<UI::Texture>(page.Widgets()).size(), 2u) << "the backdrop and the picture";
    }
    Engine::Profiles::ClearProfiles();
    UseGame(2);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0}, 2);
    UI::LoadSavedGame page(nullptr);
    // The third game has no preview at all, unlike the first game without a profile, where the
    // preview exists but is empty.
    EXPECT_EQ(page.Preview(), nullptr);
    // The buttons stand above the list: the body's first child holds them.
    const auto lists = Widgets<UI::SavedGameList>(page.Widgets());
    ASSERT_EQ(lists.size(), 1u);
    // Walks the page's drawables in order and notes the positions of the button and the list,
    // since their order shows which comes first.
    std::size_t load = 0, list = 0, i = 0;
    for (UI::Drawable* widget : Widgets<UI::Drawable>(page.Widgets())) {
        if (widget == page.LoadButton())
            load = i;
        if (widget == page.List())
            list = i;
        ++i;
    }
    EXPECT_LT(load, list);
}

TEST_F(LoadSavedGamePageTest, TheFirstFocusIsTheListAfterTheGamepadElseLoad) {
    UseGame(1);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    // Set before the page is made, like the keyboard further down, so that each page starts with
    // the device under test.
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::GamepadDevice;
    {
        UI::LoadSavedGame page(nullptr);
        EXPECT_FALSE(page.LoadButton()->PollFocusRequest().has_value());
        // The list is rebuilt and given a rectangle before it is asked for its focus request.
        page.List()->Rebuild();
        page.List()->Arrange({0.1f, 0.1f, 0.5f, 0.5f});
        EXPECT_TRUE(page.List()->PollFocusRequest().has_value());
    }
    Engine::Input::GlobalDeviceState().lastDevice = Engine::Input::KeyboardDevice;
    UI::LoadSavedGame page(nullptr);
    EXPECT_EQ(page.LoadButton()->focusRequest, 1);
    // The request goes to one of the two widgets, never to both.
    EXPECT_FALSE(page.List()->PollFocusRequest().has_value());
}

TEST_F(LoadSavedGamePageTest, WithoutAProfileTheListIsEmptyAndLoadAndDeleteAreOff) {
    UseGame(0);
    UI::LoadSavedGame page(nullptr);
    EXPECT_TRUE(page.List()->Entries().empty());
    EXPECT_FALSE(page.LoadButton()->enabled);
    EXPECT_FALSE(page.DeleteButton()->enabled);
    EXPECT_TRUE(page.Preview()->OwnChildren().empty());
    // Calls the page's methods directly, past the disabled buttons: with nothing selected they
    // must post neither a load nor a popup.
    page.LoadSelected();
    page.ConfirmDelete();
    EXPECT_TRUE(Drain().empty());
}

TEST_F(LoadSavedGamePageTest, DeletingTheLastSaveClosesThePopupAndGoesBack) {
    UseGame(1);
    ActivateProfile();
    // Here slot 0 is the newest, so it is the selected save and the first to be deleted.
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    WriteSave(1, {2024, 7, 2, 9, 5, 0, 0});
    UI::LoadSavedGame page(nullptr);
    page.DeleteButton()->Activate(false);
    EXPECT_EQ(Drain(), (Words{"popup SaveDeleteConfirm.Text"}));
    Press("SaveDeleteConfirm.No");
    EXPECT_EQ(Drain(), (Words{"close"}));
    // Answering No closes the popup and leaves the file in place.
    EXPECT_TRUE(std::filesystem::exists(SavePath(0)));

    page.ConfirmDelete();
    // Discards the popup command, already checked above, so that the next check sees only what Yes
    // posts.
    Drain();
    Press("SaveDeleteConfirm.Yes");
    EXPECT_EQ(Drain(), (Words{"close"}));
    EXPECT_FALSE(std::filesystem::exists(SavePath(0)));
    ASSERT_EQ(page.Entries().size(), 1u);
    // The remaining entry keeps its slot number 1 although it is now the first in the list; Load
    // would otherwise open the wrong file.
    EXPECT_EQ(page.Entries()[0].ordinal, 1);
    EXPECT_TRUE(page.LoadButton()->enabled);

    page.ConfirmDelete();
    Drain();
    Press("SaveDeleteConfirm.Yes");
    // Going back is posted only when the list has become empty; the earlier deletion just closed
    // the popup.
    EXPECT_EQ(Drain(), (Words{"close", "back"}));
    EXPECT_TRUE(page.Entries().empty());
    EXPECT_FALSE(page.LoadButton()->enabled);
    EXPECT_FALSE(page.DeleteButton()->enabled);
}

TEST_F(LoadSavedGamePageTest, ASaveGoneOrTurnedIntoAFolderBeforeDeleteShowsTheReadOnlyMessage) {
    UseGame(0);
    ActivateProfile();
    WriteSave(0, {2024, 7, 3, 9, 5, 0, 0});
    WriteSave(1, {2024, 7, 2, 9, 5, 0, 0});
    UI::LoadSavedGame page(nullptr);
    page.ConfirmDelete();
    Drain();
    {
        // Puts a folder at the save's path after the popup was opened, so the delete fails at the
        // moment Yes is pressed. The end of the block brings the file back, which the check after
        // it confirms.
        BlockedFile folder(SavePath(0));
        Press("SaveDeleteConfirm.Yes");
        EXPECT_EQ(Drain(), (Words{"close", "popup DeleteFailed_ReadOnly.Text"}));
        Press("DeleteFailed_ReadOnly.OK");
        EXPECT_EQ(Drain(), (Words{"close"}));
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(SavePath(0)));
    page.ConfirmDelete();
    Drain();
    // The second way to fail: the file disappears between the question and the answer, and the
    // same message must follow.
    std::filesystem::remove(SavePath(0));
    Press("SaveDeleteConfirm.Yes");
    EXPECT_EQ(Drain(), (Words{"close", "popup DeleteFailed_ReadOnly.Text"}));
    // A failed delete does not rebuild the list, so it still shows two entries although Save 0 is
    // gone from the disk.
    EXPECT_EQ(page.Entries().size(), 2u) << "the list stays as it was";
    EXPECT_EQ(page.List()->Entries().size(), 2u);
    // The other save must not be touched by the failed attempts.
    EXPECT_TRUE(std::filesystem::exists(SavePath(1)));
}

} // namespace
