// The profile list and the new-profile page on the real profile store of the working folder: picking,
// creating and deleting profiles, the quit question, the name field's limits and the creation errors.
#include "menus/FrontPageFixture.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/pages/ProfilePages.h"
#include "profiles/MainArchiveAccess.h"
#include "profiles/ProfileList.h"
#include "support/MenuImageDouble.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Popup.h"
#include "ui/widgets/Scrollable.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/Texture.h"

#include <filesystem>
#include <optional>

namespace {

namespace Menu = Engine::Menu;
namespace kt = Karnwick::Testing;
namespace P = Engine::Profiles;
using Menu::CommandKind;

// The profile list, the active profile, the archive access and the current campaign are global, so
// they are put back after each test. The tests act through the pages' own widgets and then compare
// the posted commands with the state of the store.
class ProfilePagesTest : public kt::FrontPageTest {
protected:
    void SetUp() override {
        kt::FrontPageTest::SetUp();
        Engine::Core::App().gameIndex = 1;
        vur::Archive::CurrentCampaign() = 0;
        // Discovery comes after the game index and the campaign are set, so that it runs under the
        // same ones as the pages built later.
        ASSERT_TRUE(P::DiscoverProfiles());
    }
    void TearDown() override {
        P::ClearProfiles();
        // Takes back the replaced mountedContains of the campaign test, which would otherwise make
        // the second campaign look mounted to the tests that follow.
        P::ResetArchiveAccess();
        vur::Archive::CurrentCampaign() = 0;
        kt::FrontPageTest::TearDown();
    }
    // Builds the page and hands it over under its concrete type. The base pointer lets go before
    // the typed one takes over, so the page has a single owner. A page of another type records a
    // failure and gives null, which the callers do not check.
    template <class PageType> std::unique_ptr<PageType> BuildAs(int id) {
        std::unique_ptr<Engine::UI::Page> page = Build(id);
        auto* typed = dynamic_cast<PageType*>(page.get());
        EXPECT_NE(typed, nullptr);
        page.release();
        return std::unique_ptr<PageType>(typed);
    }
    // The commands posted so far, taken.
    static std::vector<Menu::Command> Posted() {
        // Moving takes the popups along with their commands, so a popup lives as long as the
        // returned vector. The clear leaves the queue empty whatever the move left behind, and the
        // next call sees only newer commands.
        std::vector<Menu::Command> posted = std::move(Menu::Controller().commands);
        Menu::Controller().commands.clear();
        return posted;
    }
    // The popup's texts, joined by "|".
    static std::string PopupText(Engine::UI::Popup& popup) {
        std::string text;
        // The bar follows every text, the last one too: a single text "A" gives "A|", and two give
        // "A|B|".
        for (Engine::UI::Text* widget : kt::FindWidgets<Engine::UI::Text>(*popup.Children()))
            text += widget->Label() + "|";
        return text;
    }
    // Looks for the data file and not just the folder, relative to the working folder, so it
    // reports what is on disk and not what the profile list holds.
    static bool Created(const char* name) {
        return std::filesystem::exists(std::filesystem::path("VURVTHProfiles") / name / "Profile.DAT");
    }
};

TEST_F(ProfilePagesTest, CancelOnTheListAsksToQuit) {
    const auto page = BuildAs<Engine::UI::ProfileSelection>(0);
    Engine::Platform::Event escape;
    escape.kind = Engine::Platform::EventKind::KeyDown;
    escape.scancode = 41;
    // The event must be reported as handled, and it must leave exactly one command. The popup is
    // only posted here, so nothing has been confirmed yet.
    EXPECT_TRUE(page->HandleEvent(escape, {0.5f, 0.5f}));
    std::vector<Menu::Command> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, CommandKind::ShowPopup);
    EXPECT_NE(posted[0].popup, nullptr);
}

TEST_F(ProfilePagesTest, WithoutProfilesDeleteAndSelectAreGreyAndTheNewPageOffersQuit) {
    const auto list = BuildAs<Engine::UI::ProfileSelection>(0);
    EXPECT_EQ(list->deleteButton->enabled, 0);
    EXPECT_EQ(list->selectButton->enabled, 0);
    EXPECT_EQ(list->selectButton->gamepadUsable, 0);
    const auto create = BuildAs<Engine::UI::NewProfile>(1);
    // The leave button is the last one in tree order. Its label depends on the store: "Quit" while
    // there are no profiles to go back to, "Back" once there are, as the next test shows.
    Engine::UI::Button* leave = kt::FindWidgets<Engine::UI::Button>(create->Widgets()).back();
    EXPECT_EQ(leave->Label(), "Quit");
    // Quitting from here asks first, just as cancel does on the list.
    EXPECT_EQ(Press(*leave).kind, CommandKind::ShowPopup);
    EXPECT_EQ(create->logo, nullptr) << "one edition: no logo";
    EXPECT_TRUE(kt::FindWidgets<Engine::UI::Selector>(create->Widgets()).empty()) << "and no selector";
}

TEST_F(ProfilePagesTest, CreatingActivatesTheProfileAndOpensTheMainMenu) {
    const auto create = BuildAs<Engine::UI::NewProfile>(1);
    create->name->InsertText("Demo");
    Press(*kt::FindButton(create->Widgets(), "Create"));
    // Press took the one command.
    EXPECT_TRUE(Created("Demo"));
    ASSERT_TRUE(P::IsProfileActive());
    EXPECT_EQ(P::Active().name, "Demo");
    // Drops anything still queued, so that the count below covers the second creation alone.
    Menu::Controller().commands.clear();
    // Sets the text directly because InsertText adds to what is there: "Demo" is still in the
    // field, and inserting "Demo2" would give "DemoDemo2".
    create->name->text = "Demo2";
    // Activated directly and not through Press, which would take the command out of the queue
    // before Posted could count it.
    kt::FindButton(create->Widgets(), "Create")->Activate(false);
    std::vector<Menu::Command> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, CommandKind::OpenPageReset);
    EXPECT_EQ(posted[0].first, Menu::MainMenuId);

    // The list has both now, and its Back leaves by the stack.
    const auto again = BuildAs<Engine::UI::NewProfile>(1);
    EXPECT_EQ(kt::FindWidgets<Engine::UI::Button>(again->Widgets()).back()->Label(), "Back");
    const auto list = BuildAs<Engine::UI::ProfileSelection>(0);
    EXPECT_EQ(list->list->Items().size(), 2u);
    EXPECT_EQ(list->deleteButton->enabled, 1);
}

TEST_F(ProfilePagesTest, TheNameFieldHoldsTenFilteredCharacters) {
    const auto create = BuildAs<Engine::UI::NewProfile>(1);
    // The hyphen, the underscore, the space and the exclamation mark are dropped, which leaves the
    // six letters "Abcdef".
    create->name->InsertText("Ab-c_d e!f");
    EXPECT_EQ(create->name->text, "Abcdef");
    create->name->InsertText("GHIJKLM");
    EXPECT_EQ(create->name->text, "AbcdefGHIJ") << "the 11th character is refused";
}

TEST_F(ProfilePagesTest, ReturnKeypadEnterAndTheSouthButtonOnARowPickItsProfile) {
    using Engine::Platform::EventKind;
    Menu::CreateProfileFromName("Demo", 0);
    // Throws away what the creation posted, so that the first case counts only its own command.
    Posted();
    struct Case {
        const char* input;
        EventKind down, up;
        int scancode, button;
    };
    // The keyboard cases carry no gamepad button (-1). The gamepad case has button 0, so the test
    // for a gamepad below must be "at least 0" and not "above 0".
    const Case cases[] = {
        {"Return", EventKind::KeyDown, EventKind::KeyUp, 40, -1},
        {"keypad Enter", EventKind::KeyDown, EventKind::KeyUp, 88, -1},
        {"South", EventKind::GamepadButtonDown, EventKind::GamepadButtonUp, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Creating the profile made it active, and so did the case before this one. Without this
        // step the check for an active profile at the end would pass even if the row picked
        // nothing.
        P::DeactivateProfile();
        const auto page = BuildAs<Engine::UI::ProfileSelection>(0);
        Engine::UI::PointerState state;
        state.viewport = {0.0f, 0.0f, 640.0f, 480.0f};
        // The layout has to run before the row is asked for its bounds, as the pointer is aimed at
        // the row's middle. A row at x 100 with width 200 would put it at x 200.
        page->Layout(state);
        const std::optional<Engine::UI::Rect> row = page->list->Row(0)->Bounds();
        ASSERT_TRUE(row);
        const Engine::UI::Point pointer{row->x + row->w * 0.5f, row->y + row->h * 0.5f};
        Engine::Platform::Event event;
        event.scancode = c.scancode;
        event.gamepadButton = c.button;
        event.joystickId = c.button >= 0 ? 7 : -1;
        event.kind = c.down;
        // Both the press and the release have to be handled, and the queue is read only after the
        // two, so a pick on each of them would show up as two commands.
        EXPECT_TRUE(page->HandleEvent(event, pointer));
        event.kind = c.up;
        EXPECT_TRUE(page->HandleEvent(event, pointer));
        std::vector<Menu::Command> posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].kind, CommandKind::OpenPageReset);
        EXPECT_EQ(posted[0].first, Menu::MainMenuId);
        ASSERT_TRUE(P::IsProfileActive());
        EXPECT_EQ(P::Active().name, "Demo");
    }
}

TEST_F(ProfilePagesTest, CreationErrorsShowTheirSectionWithTheNameWhereItBelongs) {
    Menu::CreateProfileFromName("Demo", 0);
    Posted();
    struct Case {
        const char* name;
        const char* message;
    };
    // "demo" differs from the existing "Demo" only in case and still counts as a duplicate. That
    // message has the name filled in, while the other two keep their "%s" as it stands.
    const Case cases[] = {
        {"demo", "ProfileAlreadyExists demo|"},
        {"", "ProfileEmptyName %s|"},
        {"bad name", "ProfileInvalidName %s|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the creation directly because the name field would drop the space of "bad name"
        // before it got this far.
        Menu::CreateProfileFromName(c.name, 0);
        std::vector<Menu::Command> posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        ASSERT_EQ(posted[0].kind, CommandKind::ShowPopup);
        EXPECT_EQ(PopupText(*posted[0].popup), c.message);
        Engine::UI::Button* ok = kt::FindButton(*posted[0].popup->Children(), "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(Press(*ok).first, static_cast<std::int64_t>(Menu::MenuAction::ClosePopup));
    }
    // Only "Demo" is left, so none of the three refused names reached the list.
    EXPECT_EQ(P::DiscoveredProfiles().size(), 1u);
}

TEST_F(ProfilePagesTest, DeletingTheLastActiveProfileLeavesNoneActiveAndOpensTheNewProfilePage) {
    Menu::CreateProfileFromName("Demo", 0);
    Posted();
    ASSERT_TRUE(P::IsProfileActive());
    const auto list = BuildAs<Engine::UI::ProfileSelection>(0);
    // The comma operator runs the activation first and then takes the posted commands as the
    // initial value, so the vector holds what the press has posted.
    std::vector<Menu::Command> question = (list->deleteButton->Activate(false), Posted());
    ASSERT_EQ(question.size(), 1u);
    ASSERT_EQ(question[0].kind, CommandKind::ShowPopup);
    EXPECT_EQ(PopupText(*question[0].popup), "ConfirmProfileDelete Demo|");
    // The popup still belongs to question[0], so that vector must outlive this press.
    kt::FindButton(*question[0].popup->Children(), "Yes")->Activate(false);
    std::vector<Menu::Command> posted = Posted();
    // The order matters: the popup is closed first, and the page is opened after it. With no
    // profile left, the page is the one for new profiles, id 1, and not the list.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].first, static_cast<std::int64_t>(Menu::MenuAction::ClosePopup));
    EXPECT_EQ(posted[1].kind, CommandKind::OpenPageReset);
    EXPECT_EQ(posted[1].first, 1);
    EXPECT_FALSE(P::IsProfileActive());
    EXPECT_TRUE(P::DiscoveredProfiles().empty());
    // The deletion reaches the disk as well as the list in memory.
    EXPECT_FALSE(Created("Demo"));
}

TEST_F(ProfilePagesTest, AProfileOfTheOtherCampaignSwitchesCampaigns) {
    const vur::Archive::CampaignRecord* maelith = vur::Archive::FindCampaign(1);
    ASSERT_NE(maelith, nullptr);
    const std::uint32_t overlay = maelith->overlayPackKey;
    // Reports only this campaign's overlay as mounted, which makes the second campaign available
    // and brings up the selector that the page lacks with one edition. The key is captured by
    // value, so the function does not depend on the test's locals.
    P::ArchiveAccess().mountedContains = [overlay](std::uint32_t key) { return key == overlay; };
    // The logos show only when the menu resources loaded them: the alternative one here.
    kt::MenuImageDouble images;
    images.AddPackImage(maelith->logoTextureKey, 4, 4, 0xFFFFFFFFu);
    const auto create = BuildAs<Engine::UI::NewProfile>(1);
    ASSERT_NE(create->logo, nullptr);
    EXPECT_EQ(create->logo->visible, 0) << "the base campaign's logo was not loaded";
    const std::vector<Engine::UI::Selector*> selectors = kt::FindWidgets<Engine::UI::Selector>(create->Widgets());
    ASSERT_EQ(selectors.size(), 1u);
    EXPECT_EQ(selectors[0]->Index(), 0u);
    selectors[0]->Select(1);
    // One selection changes both the campaign the profile will be made for and the logo on show,
    // which so far was hidden.
    EXPECT_EQ(create->targetCampaign, 1);
    EXPECT_EQ(create->logo->visible, 1);
    EXPECT_EQ(create->logo->image.id, maelith->logoTextureKey);
    create->name->InsertText("Other");
    kt::FindButton(create->Widgets(), "Create")->Activate(false);
    std::vector<Menu::Command> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, CommandKind::SwitchCampaign) << "not the main menu";
    EXPECT_EQ(posted[0].first, 1);
    // The profile exists but is not made active, as it belongs to a campaign that is not the
    // current one. Only the switch is asked for.
    EXPECT_FALSE(P::IsProfileActive());

    // Picking it from the list asks for the switch too.
    const auto list = BuildAs<Engine::UI::ProfileSelection>(0);
    // The list shows the profile although campaign 0 is still current, so profiles are not
    // filtered by campaign.
    ASSERT_EQ(list->list->Items().size(), 1u);
    EXPECT_EQ(list->list->Items()[0].hasPicture, 1) << "the row shows its campaign's logo";
    EXPECT_EQ(list->list->Items()[0].pictureKey, maelith->logoTextureKey);
    list->selectButton->Activate(false);
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, CommandKind::SwitchCampaign);
    EXPECT_EQ(posted[0].first, 1);
}

} // namespace
