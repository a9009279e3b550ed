// The main menu of each game: its entries and their commands, the first focus by the saved games, the
// special load entry, the logo and the community link and build label.
#include "menus/FrontPageFixture.h"

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "menus/MenuCommands.h"
#include "menus/pages/MainMenu.h"
#include "profiles/ProfileList.h"
#include "support/MenuImageDouble.h"
#include "support/TextureFixtures.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Text.h"
#include "ui/widgets/Texture.h"
#include "ui/widgets/TextureCache.h"

#include <regex>

namespace {

namespace Menu = Engine::Menu;
namespace kt = Karnwick::Testing;
using Menu::CommandKind;

// Adds to the front page fixture a clean-up of the active profile and a way to pick out the
// column's entries.
class MainMenuTest : public kt::FrontPageTest {
protected:
    void TearDown() override {
        // Some tests make a profile active, and that outlives the page; left in place, it would
        // change which entry the next test finds enabled and focused.
        Engine::Profiles::DeactivateProfile();
        kt::FrontPageTest::TearDown();
    }
    // The column's entries (the link is the last button of the page).
    static std::vector<Engine::UI::Button*> Entries(Engine::UI::Page& page) {
        // The pointers lead into the page's own widgets, so callers must keep the page alive while
        // they use them.
        std::vector<Engine::UI::Button*> buttons = kt::FindWidgets<Engine::UI::Button>(page.Widgets());
        buttons.pop_back();
        return buttons;
    }
};

TEST_F(MainMenuTest, EachGameHasItsFifthEntryAndNewGameAction) {
    struct Case {
        int game;
        const char* fifth;
        CommandKind fifthKind;
        std::int64_t fifthValue;
        CommandKind newGameKind;
        std::int64_t newGameValue;
    };
    // Game 0 starts a new game at once and plays its credits, while the other two open pages 27
    // and 30 for these entries.
    const Case cases[] = {
        {0, "Credits", CommandKind::Action, static_cast<std::int64_t>(Menu::MenuAction::PlayCredits),
         CommandKind::StartNewGame, 0},
        {1, "ExtraFeatures", CommandKind::OpenPage, 30, CommandKind::OpenPage, 27},
        {2, "ExtraFeatures", CommandKind::OpenPage, 30, CommandKind::OpenPage, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        Engine::Core::App().gameIndex = c.game;
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
        ASSERT_NE(page, nullptr);
        const std::vector<Engine::UI::Button*> entries = Entries(*page);
        // The fixture's texts read as their own keys, so comparing labels checks both which
        // entries exist and their order.
        EXPECT_EQ(Labels(entries),
                  (std::vector<std::string>{"NewGame", "LoadGame", "Options", "Back", c.fifth, "Quit"}));
        Menu::Command newGame = Press(*entries[0]);
        EXPECT_EQ(newGame.kind, c.newGameKind);
        EXPECT_EQ(newGame.first, c.newGameValue);
        Menu::Command fifth = Press(*entries[4]);
        EXPECT_EQ(fifth.kind, c.fifthKind);
        EXPECT_EQ(fifth.first, c.fifthValue);
        // No profile is active here, a state in which the focus test finds LoadGame greyed. Press
        // calls Activate directly and still expects the command.
        Menu::Command load = Press(*entries[1]);
        EXPECT_EQ(load.kind, CommandKind::OpenPage);
        EXPECT_EQ(load.first, 10);
        Menu::Command options = Press(*entries[2]);
        EXPECT_EQ(options.first, 21);
        Menu::Command back = Press(*entries[3]);
        EXPECT_EQ(back.kind, CommandKind::OpenPageReset) << "the profile list with an empty stack";
        EXPECT_EQ(back.first, 0);
        Menu::Command quit = Press(*entries[5]);
        EXPECT_EQ(quit.kind, CommandKind::ShowPopup);
        EXPECT_NE(quit.popup, nullptr);
    }
}

// Goes through no profile, a profile without saved games and one with two. A new page is built
// after each change, and the focus request must sit on LoadGame when it is enabled and on NewGame
// otherwise.
TEST_F(MainMenuTest, TheFirstFocusFollowsTheSavedGames) {
    Engine::Core::App().gameIndex = 1;
    {
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
        const std::vector<Engine::UI::Button*> entries = Entries(*page);
        EXPECT_EQ(entries[1]->enabled, 0) << "no profile: LoadGame greyed";
        EXPECT_EQ(entries[1]->focusRequest, 0);
        EXPECT_EQ(entries[0]->focusRequest, 1);
    }
    Engine::Profiles::SetActiveProfile("Demo", "Demo/Profile.DAT", 0);
    {
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
        const std::vector<Engine::UI::Button*> entries = Entries(*page);
        EXPECT_EQ(entries[1]->enabled, 0) << "no saved games";
        EXPECT_EQ(entries[0]->focusRequest, 1);
    }
    // The last argument is what changes from the block above: with 0 LoadGame is greyed, with 2 it
    // is enabled.
    Engine::Profiles::SetActiveProfile("Demo", "Demo/Profile.DAT", 2);
    {
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
        const std::vector<Engine::UI::Button*> entries = Entries(*page);
        EXPECT_EQ(entries[1]->enabled, 1);
        EXPECT_EQ(entries[1]->focusRequest, 1);
        EXPECT_EQ(entries[0]->focusRequest, 0);
    }
}

TEST_F(MainMenuTest, TheSpecialLoadEntryIsSeventhWhenTheSettingAsks) {
    Engine::Core::App().gameIndex = 2;
    // The fixture's TearDown puts the game settings back, so the test need not reset this.
    Engine::Config::CurrentSettings().game.showSpecialLoadMap = true;
    const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
    const std::vector<Engine::UI::Button*> entries = Entries(*page);
    // An assertion that stops the test, because entry 6 is read next. The link is already taken
    // off, so the page itself holds eight buttons.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[6]->Label(), "SpecialLoad");
    Menu::Command special = Press(*entries[6]);
    EXPECT_EQ(special.kind, CommandKind::OpenPage);
    EXPECT_EQ(special.first, 28);
}

TEST_F(MainMenuTest, TheLogoIsTheGamesOrTheCampaignsWhenItsTextureIsThere) {
    // Builds a page for the current game and campaign and returns the logo's source and fit mode
    // by value, since the page and its widgets are gone when the lambda ends.
    const auto logo = [] {
        const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
        const std::vector<Engine::UI::Texture*> textures = kt::FindWidgets<Engine::UI::Texture>(page->Widgets());
        // The second game's backdrop comes first.
        const Engine::UI::Texture* image = textures.back();
        // These are 480/640 and 137/480, the logo rectangle in canvas fractions.
        EXPECT_FLOAT_EQ(image->preferred.w, 0.75f);
        EXPECT_FLOAT_EQ(image->preferred.h, 0.2854167f);
        return std::make_pair(image->image, image->fitMode);
    };
    Engine::Core::App().gameIndex = 0;
    EXPECT_EQ(logo(), std::make_pair(Engine::UI::ImageSource{1, 1}, 1u)) << "menu image 1, fitted";
    Engine::Core::App().gameIndex = 2;
    // A texture key with 0 as the second number, where the first game names menu image 1 by the
    // pair 1, 1.
    EXPECT_EQ(logo(), std::make_pair(Engine::UI::ImageSource{0x56000908u, 0}, 1u));
    Engine::Core::App().gameIndex = 1;
    const std::uint32_t savedCampaign = vur::Archive::CurrentCampaign();
    vur::Archive::CurrentCampaign() = 1;
    EXPECT_EQ(logo(), std::make_pair(Engine::UI::ImageSource{0xAC0011ECu, 0}, 0u)) << "no campaign logo: the base";
    {
        const kt::StoreTexture campaignLogo(0x2F004D33u);
        // Shows that the texture can really be found, so the fallback to the base logo below is
        // not just the result of a missing texture.
        ASSERT_NE(Engine::UI::ResolveImage({0x2F004D33u, 0}, nullptr), nullptr);
        EXPECT_EQ(logo(), std::make_pair(Engine::UI::ImageSource{0xAC0011ECu, 0}, 0u))
            << "in the texture store, but not loaded with the menu packs";
        kt::MenuImageDouble images;
        // The same key now comes from a menu pack, and that alone switches the logo from the base
        // to the campaign's.
        images.AddPackImage(0x2F004D33u, 4, 4, 0xFFFFFFFFu);
        EXPECT_EQ(logo(), std::make_pair(Engine::UI::ImageSource{0x2F004D33u, 0}, 0u)) << "stretched";
    }
    // The textures of the block above are gone by now, so nothing looked up from them may stay
    // cached for later tests.
    Engine::UI::ClearTextureCache();
    vur::Archive::CurrentCampaign() = savedCampaign;
}

TEST_F(MainMenuTest, TheLinkOpensTheCommunityAddressAndTheLabelNamesTheBuild) {
    Engine::Core::App().gameIndex = 1;
    const std::unique_ptr<Engine::UI::Page> page = Build(Menu::MainMenuId);
    Engine::UI::Button* link = kt::FindWidgets<Engine::UI::Button>(page->Widgets()).back();
    EXPECT_EQ(link->Label(), "Discord");
    EXPECT_EQ(link->windowAnchored, 1);
    EXPECT_EQ(link->alignment, 0);
    Menu::Command open = Press(*link);
    EXPECT_EQ(open.kind, CommandKind::OpenUrl);
    EXPECT_EQ(open.text.size(), 29u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the scheme.
    EXPECT_EQ(open.text.rfind("https://", 0), 0u);

    const std::string& label = Menu::BuildLabel();
    // The length follows from the pattern below: 16 characters up to the hash, 8 for the hash, 13
    // up to the date, 19 for date and time, and the closing bracket make 57.
    EXPECT_EQ(label.size(), 57u) << label;
    EXPECT_TRUE(std::regex_match(label, std::regex(R"(Karnwick 0\.4\.1: [0-9a-f]{8} \(build time )"
                                                   R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\))")))
        << label;
    // Compares addresses, not text: a second call must return the same string object.
    EXPECT_EQ(&Menu::BuildLabel(), &label) << "made once";
    // Without this flag the loop would pass silently when no text widget carries the label.
    bool shown = false;
    for (const Engine::UI::Text* text : kt::FindWidgets<Engine::UI::Text>(page->Widgets()))
        if (text->Label() == label) {
            shown = true;
            EXPECT_FLOAT_EQ(text->Style().size, 1.0f / 48.0f);
            EXPECT_EQ(text->Style().colour, 0xFFEBEBEBu);
            EXPECT_EQ(text->Style().shadowDx, 1.0f);
        }
    EXPECT_TRUE(shown);
}

} // namespace
