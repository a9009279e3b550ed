// The Language page: the rows each game and context shows, the subtitle row and its message to the
// scripts, the text size and backdrop sliders, the text language switched, saved and shown at once (a
// language that fails to load leaves the loaded one and the stored name as they were), the defaults and
// the voice packs.
#include "menus/PageFixture.h"

#include "ai/objects/MessageInbox.h"
#include "core/Log.h"
#include "core/config/Settings.h"
#include "menus/MenuCommands.h"
#include "menus/MenuImages.h"
#include "menus/MenuResources.h"
#include "menus/PageFactory.h"
#include "menus/TextLanguageSwitch.h"
#include "menus/options/LanguagePage.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureDecoder.h"
#include "resources/textures/TextureStore.h"
#include "subtitles/Subtitles.h"
#include "support/AudioSessionKit.h"
#include "support/BlockedFile.h"
#include "support/LanguagePackTree.h"
#include "support/MenuArchiveFixture.h"
#include "support/VurDataWriter.h"
#include "text/EngineText.h"
#include "text/TextLanguages.h"
#include "ui/TextFrame.h"
#include "ui/faces/FontSets.h"
#include "ui/fonts/MenuFont.h"
#include "ui/subtitles/SubtitleDrawing.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Selector.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace UI = Engine::UI;
namespace kt = Karnwick::Testing;
namespace tx = Engine::Resource::Textures;
using kt::FindButton;
using kt::RowLabels;
using kt::Widgets;

// These two rows are expected in all the cases of the row table below, whatever the game, the
// languages or the menu.
const std::string SizeRow = "Text Size";
const std::string BackdropRow = "Text Background Opacity";

// Gives the tests a tree of language packs inside the temporary folder and the inbox of the front
// end's controller. Subtitle files, subtitle fonts and engine translations are shared by the whole
// process, so they are emptied after a test, before the base fixture is taken down.
class LanguagePageTest : public kt::MenuPageTest {
protected:
    void SetUp() override {
        kt::MenuPageTest::SetUp();
        frontEnd = &MenuController(FrontEndKey);
    }
    void TearDown() override {
        Engine::Subtitles::SubtitleLanguages().clear();
        Engine::Subtitles::DestroyFonts();
        Engine::Text::InstallEngineTextTranslations({});
        kt::MenuPageTest::TearDown();
    }

    // The game folder's own English, pack Alpha with a text of its own and pack Broken whose data archive
    // does not read; English loaded, the page texts installed over it.
    void Languages(int game) {
        // Builds three languages whose order the tests use as indices: 0 is the game's own
        // English, 1 is Alpha and 2 is Broken.
        UseGame(game);
        kt::VurDataWriter english;
        english.Ini(kt::MinimalLocalIni);
        english.Write(folder.Path());
        kt::VurDataWriter alpha;
        // Alpha has its own words for just two texts. A button reading Retour or Encore therefore
        // proves that the text came from the pack.
        alpha.Ini("[General]\r\nLanguage=English\r\n[P_GameOptions]\r\nBack=Retour\r\n[P_GameOver]\r\nRetry="
                  "Encore\r\n");
        alpha.Write(packs.Pack("Alpha"));
        packs.File("Broken", "VURData.bf", "broken");
        // The files have to be in place before the search. Broken counts among the three because
        // its archive is found unreadable only when the language is loaded.
        Engine::Text::DiscoverTextLanguages();
        ASSERT_EQ(Engine::Text::TextLanguages().size(), 3u);
        ASSERT_TRUE(Engine::Text::LoadTextLanguage(0));
        kt::InstallPageTexts();
    }
    // Fills the list directly, without files behind it, which is enough for the selector to show
    // names but not for a switch.
    static void TwoLanguages() {
        Engine::Text::TextLanguages() = {{"English", "English", 0, {}, {}, {}, {}},
                                         {"French", "Fran{E7}ais", 1, {}, {}, {}, {}}};
    }
    // One listed entry is what brings up the subtitle rows in game 0 and the speaker row in games
    // 0 and 2; the file itself is not written.
    static void SubtitleFiles() { Engine::Subtitles::SubtitleLanguages() = {{"Alpha", "Alpha/hlm.json"}}; }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> Messages() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        const Engine::AI::MessageInbox& inbox = *frontEnd->resourceSlots.inbox;
        for (std::uint32_t i = 0; i < inbox.count && i < 5; ++i)
            out.emplace_back(inbox.slots[i].id, inbox.slots[i].argument);
        return out;
    }
    std::string Log() {
        // The log is closed before it is read back from the folder and opened again, so that the
        // test can go on logging. The returned text is a copy that later entries do not reach.
        Engine::Log::Close();
        std::string log = kt::ReadLog(folder.Path());
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }
    // Returns a reference to the live setting, so a check reads the value as it is at that moment.
    static const std::string& TextLanguageSetting() {
        return Engine::Config::CurrentSettings().game.textLanguage;
    }
    // Whether a text of the page reads so.
    static bool Shows(const UI::Page& page, const std::string& label) {
        for (const UI::Text* text : Widgets<UI::Text>(page.Widgets()))
            if (text->Label() == label)
                return true;
        return false;
    }

    // The folder is a member of the base fixture and so already exists when this member is
    // initialised from its path.
    kt::LanguagePackTree packs{folder.Path()};
    // Set in SetUp and not owned here; the base fixture provides the object.
    vur::ziz::GameObject* frontEnd = nullptr;
};

TEST_F(LanguagePageTest, TheRowsFollowTheGameTheLanguagesTheSubtitleFilesAndTheInGameMenu) {
    struct Case {
        int game;
        bool twoLanguages;
        bool subtitleFiles;
        bool inGame;
        std::vector<std::string> rows;
    };
    // The text language row needs more than one language and a closed in-game menu. Games 1 and 2
    // show the subtitle row regardless of files, game 0 only with subtitle files. The speaker row
    // appears only where there are such files.
    const std::vector<Case> cases{
        {0, false, false, false, {SizeRow, BackdropRow}},
        {0, true, false, true, {SizeRow, BackdropRow}},
        {0, true, true, false, {"Text Language", "Show Subtitles", "Speaker Names", SizeRow, BackdropRow}},
        {1, false, false, false, {"Show Subtitles", SizeRow, BackdropRow}},
        {2, true, true, true, {"Show Subtitles", "Speaker Names", SizeRow, BackdropRow}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        UseGame(c.game);
        if (c.twoLanguages)
            TwoLanguages();
        if (c.subtitleFiles)
            SubtitleFiles();
        Engine::Menu::Controller().inGameMenuOpen = c.inGame;
        UI::LanguageOptions page;
        EXPECT_EQ(RowLabels(page.Widgets()), c.rows);
        const std::vector<UI::Text*> title =
            Widgets<UI::Text>(Widgets<UI::MenuFrame>(page.Widgets()).at(0)->header->OwnChildren());
        ASSERT_EQ(title.size(), 1u);
        EXPECT_EQ(title[0]->Label(), "Language");
        EXPECT_EQ(page.VoiceSelector(), nullptr) << "no audio session, no voice pack";
        // Only the third case has this selector. The {E7} in the listed title comes out as the
        // single byte 0xE7. The expected literal is split after it because the following a would
        // otherwise be read as another hexadecimal digit.
        if (page.TextLanguageSelector())
            EXPECT_EQ(page.TextLanguageSelector()->Options(), (std::vector<std::string>{"English", "Fran\xE7"
                                                                                                   "ais"}));
        // Both values outlive the page, so they are put back before the next case, which may
        // expect no subtitle files or a closed in-game menu.
        Engine::Subtitles::SubtitleLanguages().clear();
        Engine::Menu::Controller().inGameMenuOpen = false;
    }
}

TEST_F(LanguagePageTest, OnlyTheLaterGamesHearOfTheSubtitlesAndOffKeepsTheMode) {
    UseGame(1);
    UI::LanguageOptions page;
    UI::Button* off = FindButton(page.Widgets(), "P_GameOptions.TutorialsOff");
    UI::Button* full = FindButton(page.Widgets(), "Full");
    UI::Button* cutscenes = FindButton(page.Widgets(), "Cutscenes Only");
    ASSERT_TRUE(off && full && cutscenes);
    EXPECT_EQ(full->selected, 1);
    // Choosing the mode that is already active changes nothing and so sends nothing.
    full->Activate(false);
    EXPECT_TRUE(Messages().empty()) << "Full while full";
    // Narrowing the subtitles to cutscenes stores mode 1 without a message; only switching them
    // off sends 2008 with 0. The mode stays at 1, so both facts can be saved side by side.
    cutscenes->Activate(false);
    off->Activate(false);
    EXPECT_FALSE(Engine::Config::CurrentSettings().game.subtitlesEnabled);
    EXPECT_EQ(Engine::Config::CurrentSettings().game.subtitleMode, 1);
    // While the subtitles are off neither mode is highlighted, although the chosen one is still
    // stored.
    EXPECT_EQ((std::vector<int>{off->selected, full->selected, cutscenes->selected}),
              (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(Messages(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2008, 0}}));
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup GameOptionsBackConfrim.Text"}));
    Press("GameOptionsBackConfrim.Yes");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_EQ(Saved("game", "subtitle_mode"), "cutscenes");
    EXPECT_EQ(Saved("game", "subtitles_enabled"), "false");

    // The first game: the rows with subtitle files, and never a message.
    frontEnd->resourceSlots.inbox->count = 0;
    UseGame(0);
    // Without a listed file game 0 has no subtitle row, and there would be no Full button to
    // press.
    SubtitleFiles();
    UI::LanguageOptions first;
    FindButton(first.Widgets(), "Full")->Activate(false);
    EXPECT_TRUE(Engine::Config::CurrentSettings().game.subtitlesEnabled);
    FindButton(first.Widgets(), "P_GameOptions.TutorialsOff")->Activate(false);
    // The off buttons of the subtitle row and the speaker row carry the same label, so a search by
    // label cannot tell them apart. The loop runs to the end on purpose, and the first button is
    // only a starting value.
    UI::Button* speakersOff = Widgets<UI::Button>(first.Widgets()).at(0);
    for (UI::Button* button : Widgets<UI::Button>(first.Widgets()))
        if (button->Label() == "P_GameOptions.TutorialsOff")
            speakersOff = button; // the last one: the speaker row's
    speakersOff->Activate(false);
    EXPECT_FALSE(Engine::Config::CurrentSettings().game.subtitleSpeakerNames);
    EXPECT_EQ(speakersOff->selected, 1);
    EXPECT_TRUE(Messages().empty());
    // Restoring a snapshot announces the settings in the later games; in game 0 it brings the
    // speaker names back in silence.
    first.ApplySnapshot();
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Engine::Config::CurrentSettings().game.subtitleSpeakerNames);
}

TEST_F(LanguagePageTest, TheSlidersShowTheNearestStepAndStoreStepValues) {
    UseGame(0);
    Engine::Config::GameSettings& game = Engine::Config::CurrentSettings().game;
    // Both values lie midway between two steps of their sliders, as a settings file edited by hand
    // might have them.
    game.textSize = 95;
    game.textBackdrop = 45;
    UI::LanguageOptions page;
    UI::Slider* size = Widgets<UI::Slider>(page.Widgets()).at(0);
    UI::Slider* backdrop = Widgets<UI::Slider>(page.Widgets()).at(1);
    EXPECT_EQ(size->Value(), 1) << "95 lies as near 90 as 100: the lower step";
    EXPECT_TRUE(Shows(page, "90%"));
    // Backdrop steps are 10 apart, and 45 goes up to step 5, which is 50 percent. The text size
    // settles the same tie downwards.
    EXPECT_EQ(backdrop->Value(), 5);
    EXPECT_TRUE(Shows(page, "50%"));
    // Showing the nearest step does not write it: the settings still hold 95 and 45, so there is
    // no change to ask about.
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"})) << "nothing moved";

    // Moving the slider stores the exact value of a step. From the shown 90 it goes to 100 and
    // back to 90, and 95 can no longer be reached by stepping.
    size->Step(1);
    EXPECT_EQ(game.textSize, 100);
    size->Step(-1);
    EXPECT_EQ(game.textSize, 90);
    EXPECT_TRUE(Shows(page, "90%"));
    // Five steps of 10 lead from 50 down to 0, which is shown with the word for off instead of a
    // percentage.
    for (int i = 0; i < 5; ++i)
        backdrop->Step(-1);
    EXPECT_EQ(game.textBackdrop, 0);
    EXPECT_TRUE(Shows(page, "P_GameOptions.TutorialsOff"));
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"popup GameOptionsBackConfrim.Text"}));
    Press("GameOptionsBackConfrim.No");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close", "back"}));
    EXPECT_EQ(game.textSize, 95) << "the snapshot comes back as it was";
    EXPECT_EQ(game.textBackdrop, 45);
    EXPECT_TRUE(Shows(page, "90%"));
    EXPECT_TRUE(Shows(page, "50%"));

    // The sizes are uneven: steps 0 to 5 stand for 75, 90, 100, 115, 130 and 150 percent.
    const struct {
        int step;
        const char* text;
    } steps[] = {{0, "75%"}, {3, "115%"}, {5, "150%"}};
    for (const auto& s : steps)
        EXPECT_EQ(UI::LanguageOptions::FormatTextSize(s.step), s.text);
    game.textSize = 150;
    EXPECT_EQ(UI::LanguageOptions::TextSizeStep(), 5);
    game.textSize = 123;
    EXPECT_EQ(UI::LanguageOptions::TextSizeStep(), 4) << "7 from 130, 8 from 115";
    game.textSize = 122;
    EXPECT_EQ(UI::LanguageOptions::TextSizeStep(), 3) << "8 from 130, 7 from 115";
}

TEST_F(LanguagePageTest, TheCurrentLanguageAgainSavesWithoutReloadingOrRebuilding) {
    Languages(0);
    // Without a loader a switch changes only the texts. With one it would also load menu fonts and
    // images, which these archives do not contain.
    Engine::Menu::Controller().menuLoader = nullptr;
    UI::LanguageOptions page;
    ASSERT_NE(page.TextLanguageSelector(), nullptr);
    // Changed behind the page's back, so that the save below shows whether the whole settings are
    // written or just the language.
    Engine::Config::CurrentSettings().game.textSize = 130;
    page.SelectTextLanguage(0);
    EXPECT_EQ(Drain(), std::vector<std::string>{});
    EXPECT_EQ(Saved("game", "text_size"), "130") << "the pending edits are written with it";
    EXPECT_EQ(Saved("game", "text_language"), "English");
    const std::string log = Log();
    ASSERT_NE(log.find("text language: English"), std::string::npos) << log;
    // The first and the last match are at the same place, so the language was loaded once, by the
    // preparation, and not again by the selection.
    EXPECT_EQ(log.find("text language: English"), log.rfind("text language: English")) << "loaded once";
    page.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
}

TEST_F(LanguagePageTest, ASwitchThatSavedRebuildsThePageInTheNewTexts) {
    Languages(0);
    Engine::Menu::Controller().menuLoader = nullptr;
    UI::LanguageOptions page;
    // Goes through the selector, as a player's choice would. The recorded kind 3 is the request to
    // build the page again, made only once the new language is loaded and saved.
    page.TextLanguageSelector()->Select(1);
    EXPECT_EQ(Drain(), (std::vector<std::string>{"kind 3"}));
    EXPECT_EQ(Engine::Text::CurrentTextLanguage()->name, "Languages/Alpha");
    EXPECT_EQ(Saved("game", "text_language"), "Languages/Alpha");

    // The request is only recorded here, so the test makes the second page itself to see the new
    // texts.
    UI::LanguageOptions rebuilt;
    EXPECT_NE(FindButton(rebuilt.Widgets(), "Retour"), nullptr);
    EXPECT_EQ(rebuilt.TextLanguageSelector()->Index(), 1u);
    rebuilt.Back();
    EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
}

TEST_F(LanguagePageTest, ASwitchWhoseSaveFailsIsShownOnlyAfterTheSave) {
    Languages(0);
    Engine::Menu::Controller().menuLoader = nullptr;
    UI::LanguageOptions page;
    {
        // Keeps the settings file from being written until the end of this block. The language is
        // switched all the same, but the popup takes the place of the rebuild request.
        kt::BlockedFile blocked(folder / "settings.ini");
        page.SelectTextLanguage(1);
        EXPECT_EQ(Drain(), (std::vector<std::string>{"popup Unable to save settings."}));
    }
    // Encore is Alpha's text for Retry. The file is free again by now, so this second attempt can
    // save.
    Press("Encore"); // the popup came after the switch: in the new texts
    EXPECT_EQ(Drain(), (std::vector<std::string>{"close"})) << "saved now, but the switch is not rebuilt";
    EXPECT_EQ(Saved("game", "text_language"), "Languages/Alpha");
}

TEST_F(LanguagePageTest, ALanguageThatFailsToLoadPutsThePreviousNameBack) {
    Languages(1);
    Engine::Menu::Controller().menuLoader = nullptr;
    // The lower case makes the stored name differ from the listed English. The checks can then
    // tell the old setting put back as it was from the name of the loaded language.
    Engine::Config::CurrentSettings().game.textLanguage = "english";
    UI::LanguageOptions page;
    page.TextLanguageSelector()->Select(2);
    EXPECT_EQ(TextLanguageSetting(), "english");
    EXPECT_EQ(Engine::Text::CurrentTextLanguage()->name, "English");
    EXPECT_EQ(page.TextLanguageSelector()->Index(), 0u) << "the loaded language shown again";
    // The failed switch asks for neither a popup nor a rebuild, yet the settings are saved, with
    // the old name in them.
    EXPECT_EQ(Drain(), std::vector<std::string>{});
    EXPECT_EQ(Saved("game", "text_language"), "english");
    const std::string log = Log();
    EXPECT_NE(log.find("[warn] menu: the text language 'Languages/Broken' could not be loaded"),
              std::string::npos)
        << log;
}

TEST_F(LanguagePageTest, ABrokenPacksNameIsLoggedPrintable) {
    UseGame(0);
    // Neither archive exists, so any attempt to load one of these languages fails. The second name
    // holds an escape byte, which the log must show as a question mark while the printable
    // characters after it stay.
    Engine::Text::TextLanguages() = {{"English", "English", 0, folder / "missing.bf", {}, {}, {}},
                                     {"Languages/Bad\x1b[2J", "Bad", 0, folder / "missing.bf", {}, {}, {}}};
    Engine::Text::CurrentTextLanguageIndex() = 0;
    EXPECT_FALSE(Engine::Menu::ApplyTextLanguage("Languages/Bad\x1b[2J"));
    EXPECT_EQ(TextLanguageSetting(), "");
    const std::string log = Log();
    EXPECT_NE(log.find("menu: the text language 'Languages/Bad?[2J' could not be loaded"), std::string::npos)
        << log;
    // False means that no switch took place, which is no failure here. The name is stored all the
    // same, and the missing archive does not matter because nothing is loaded.
    EXPECT_FALSE(Engine::Menu::ApplyTextLanguage("English")) << "already current: nothing to warn of";
    EXPECT_EQ(TextLanguageSetting(), "English");
}

TEST_F(LanguagePageTest, MenusThatCannotBeLoadedFallBackAndSayWhenEvenThatFails) {
    Languages(0);
    UI::LanguageOptions page;
    // The loader is left in place this time, and neither archive has menu fonts or images. Alpha's
    // menus fail first, then those of the English fallback, which gives one log entry for each.
    // English stays loaded, the stored name becomes empty, and the page is still rebuilt.
    page.SelectTextLanguage(1);
    const std::string log = Log();
    EXPECT_NE(log.find("ui: the language pack 'Languages/Alpha' has unusable menu fonts or images"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[error] ui: the text language's menus are unavailable"), std::string::npos) << log;
    EXPECT_EQ(Engine::Text::CurrentTextLanguage()->name, "English");
    EXPECT_EQ(Saved("game", "text_language"), "");
    EXPECT_EQ(Drain(), (std::vector<std::string>{"kind 3"})) << "a switch took place and saved";
}

TEST_F(LanguagePageTest, DefaultsSwitchToTheGamesLanguageOnlyOutsideTheInGameMenu) {
    // The same steps run in both contexts, because the language row is missing from the in-game
    // menu and the defaults must then leave the language alone.
    for (const bool inGame : {true, false}) {
        SCOPED_TRACE(inGame);
        Languages(0);
        Engine::Menu::Controller().menuLoader = nullptr;
        // The switch takes its target from the setting, so the name has to be stored first. The
        // page texts are installed again afterwards because the newly loaded language has replaced
        // them.
        Engine::Config::CurrentSettings().game.textLanguage = "Languages/Alpha";
        ASSERT_TRUE(Engine::Text::SwitchTextLanguage());
        kt::InstallPageTexts();
        Engine::Config::GameSettings& game = Engine::Config::CurrentSettings().game;
        // These values differ from the defaults, so the checks below show which of them the
        // defaults reach.
        game.subtitlesEnabled = false;
        game.subtitleMode = 1;
        game.subtitleSpeakerNames = false;
        game.textSize = 75;
        game.textBackdrop = 0;
        Engine::Config::CurrentSettings().sound.voicePack = "extra/french";
        Engine::Menu::Controller().inGameMenuOpen = inGame;
        UI::LanguageOptions page;
        page.ConfirmDefaults();
        EXPECT_EQ(Drain(), (std::vector<std::string>{"popup GameOptionsDefaultConfirm.Text"}));
        Press("GameOptionsDefaultConfirm.Yes");
        const std::vector<std::string> closed{"close"};
        const std::vector<std::string> rebuilt{"close", "kind 3"};
        // In the in-game menu the popup merely closes; outside it the language goes from Alpha
        // back to English, and the page has to be built again.
        EXPECT_EQ(Drain(), inGame ? closed : rebuilt);
        EXPECT_EQ(Saved("game", "text_language"), inGame ? "Languages/Alpha" : "");
        EXPECT_EQ(Engine::Text::CurrentTextLanguage()->name, inGame ? "Languages/Alpha" : "English");
        EXPECT_EQ(Saved("game", "text_size"), "100");
        EXPECT_EQ(Saved("game", "text_backdrop"), "40");
        // The subtitle switch keeps its value because its row is not shown, while the mode and the
        // speaker names return to their defaults even without their rows.
        EXPECT_EQ(Saved("game", "subtitles_enabled"), "false") << "no subtitle row in the first game here";
        EXPECT_EQ(Saved("game", "subtitle_mode"), "full");
        EXPECT_EQ(Saved("game", "subtitle_speaker_names"), "true");
        EXPECT_EQ(Saved("sound", "voice_pack"), "");
        page.Back();
        EXPECT_EQ(Drain(), (std::vector<std::string>{"back"}));
        // The controller outlasts the round, so the flag is lowered before the next one and before
        // the fixture is taken down.
        Engine::Menu::Controller().inGameMenuOpen = false;
    }
}

// The page opened through the controller from the factory, with the first game's menu images and font in
// the folder's data archive and in pack Alpha's: a switch reloads the menu resources from the pack and
// the controller builds the open page again in the pack's texts.
class LanguageSwitchControllerTest : public LanguagePageTest {
protected:
    void SetUp() override {
        LanguagePageTest::SetUp();
        // Removes the builder that the base fixture put in, so the controller makes real pages.
        // The old one is kept and put back in TearDown.
        previousBuilder = Engine::Menu::SetPageBuilderForTesting(nullptr);
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::ResetRegistry();
    }
    void TearDown() override {
        // The menus close first, then the images, fonts and text frame are released, and only
        // after that does the texture store go, so it is still installed while its users let go.
        Engine::Menu::CloseMenus();
        Engine::Menu::ReleaseMenuImages();
        Engine::Text::ReleaseMenuFonts();
        Engine::UI::ClearFontSets();
        Engine::UI::EndTextFrame();
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
        tx::ClearDecodesInProgress();
        Engine::Menu::SetPageBuilderForTesting(previousBuilder);
        LanguagePageTest::TearDown();
    }
    // Gives null when no page is open or the open one is of another kind. The controller owns the
    // page, so the pointer is good only until the page is replaced.
    static UI::LanguageOptions* OpenPage() {
        return dynamic_cast<UI::LanguageOptions*>(Engine::Menu::Controller().page.get());
    }

    Engine::Menu::PageBuilder previousBuilder = nullptr;
};

TEST_F(LanguageSwitchControllerTest, TheOpenPageIsBuiltAgainInTheNewTextsWithTheMenuResourcesReloaded) {
    UseGame(0);
    kt::MenuArchiveFixture menus;
    kt::VurDataWriter english;
    english.Ini(kt::MinimalLocalIni);
    // Both archives get the menu images and font, so the switch can reload everything from the
    // pack without falling back.
    menus.AddDataEntries(english);
    english.Write(folder.Path());
    kt::VurDataWriter alpha;
    alpha.Ini("[General]\r\nLanguage=English\r\n[P_GameOptions]\r\nBack=Retour\r\n");
    menus.AddDataEntries(alpha);
    alpha.Write(packs.Pack("Alpha"));
    Engine::Text::DiscoverTextLanguages();
    ASSERT_EQ(Engine::Text::TextLanguages().size(), 2u);
    ASSERT_TRUE(Engine::Text::LoadTextLanguage(0));
    kt::InstallPageTexts();
    ASSERT_TRUE(Engine::Menu::LoadMenuResources(loader));

    ASSERT_TRUE(Show(26));
    UI::LanguageOptions* page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(FindButton(page->Widgets(), "P_GameOptions.Back"), nullptr);
    // Noted before the switch, since only a rise of this number shows that the images were loaded
    // again; the texts alone would not reveal it.
    const std::uint64_t generation = Engine::Menu::ImageGeneration();
    page->TextLanguageSelector()->Select(1);
    EXPECT_GT(Engine::Menu::ImageGeneration(), generation) << "the menu images were loaded again";
    // The selection only asks for the rebuild, and the controller carries it out on this tick. The
    // earlier page pointer must not be used afterwards, so the page is fetched anew.
    Ticks(1);
    UI::LanguageOptions* rebuilt = OpenPage();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(FindButton(rebuilt->Widgets(), "Retour"), nullptr);
    EXPECT_EQ(Saved("game", "text_language"), "Languages/Alpha");
    EXPECT_EQ(Engine::Text::CurrentTextLanguage()->name, "Languages/Alpha");
    const std::string log = Log();
    EXPECT_NE(log.find("text language: Languages/Alpha"), std::string::npos) << log;
    EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
}

// The voice row over an audio session with the game folder's English and French voices and pack Extra's.
TEST(LanguageVoicesThreaded, TheVoiceRowListsThePacksAndStoresTheChosenOne) {
    // Declared before the audio session and the page, so that the settings and texts are still
    // there when those two are destroyed.
    kt::GameConfigScope config;
    kt::MenuTextsScope texts(1);
    kt::InstallPageTexts();
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4};
    kt::AudioSessionKit kit(1);
    // The selector lists these in order: English at 0, French at 1 and the pack Extra at 2.
    kit.Folder()
        .SoundLocal("sound/english/voices.sb0", bytes)
        .SoundLocal("sound/french/voices.sb0", bytes)
        .LanguagePack("Extra", "sound/french/voices.sb0", bytes);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    // Stored before the page is made, which is why its selector opens at index 1.
    Engine::Config::CurrentSettings().sound.voicePack = "soundlocal/french";
    UI::LanguageOptions page;
    UI::Selector* voices = page.VoiceSelector();
    ASSERT_NE(voices, nullptr);
    ASSERT_EQ(voices->Options().size(), 3u);
    EXPECT_EQ(voices->Options()[2], "Extra");
    EXPECT_EQ(voices->Index(), 1u);
    // A choice takes effect at once: the setting gets the pack's name and the audio session moves
    // to the same index.
    voices->Select(2);
    EXPECT_EQ(Engine::Config::CurrentSettings().sound.voicePack, "extra/french");
    EXPECT_EQ(Engine::Audio::Session::SelectedVoicePack(), 2u);
    // The list ends at index 2, so 3 is the first value past it.
    UI::LanguageOptions::SelectVoice(3);
    EXPECT_EQ(Engine::Config::CurrentSettings().sound.voicePack, "extra/french") << "past the list: ignored";
    // The snapshot dates from the making of the page, so both the stored name and the shown index
    // return to French.
    page.ApplySnapshot();
    EXPECT_EQ(Engine::Config::CurrentSettings().sound.voicePack, "soundlocal/french");
    EXPECT_EQ(voices->Index(), 1u);
}

} // namespace
