/*
 * Runs the subtitle catalog against language packs written to a temporary folder. LoadCatalog
 * lists the packs with a valid file for the current game and loads the one that fits the current
 * text language; SelectForTextLanguage repeats the choice on the existing list and reads the
 * chosen file again. A test writes its packs and adds a text language first, then loads, then
 * checks the list, the selected name, the document and the log. Catalog, selection and text
 * languages are global, so what one step leaves behind is seen by the next.
 */
#include "subtitles/Subtitles.h"

#include "core/Log.h"
#include "core/config/Settings.h"
#include "support/LanguagePackTree.h"
#include "support/MenuTextsScope.h"
#include "support/PlayingSounds.h"
#include "support/SubtitleFileWriter.h"
#include "support/TempFolder.h"
#include "text/EngineText.h"
#include "text/TextLanguages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Engine::Subtitles;
namespace kt = Karnwick::Testing;

// A working folder with a "Languages" folder, the log open, one game; the text-language list holds the
// entries a test gives. Afterwards the catalog is torn down as at the program's end.
class SubtitleCatalogTest : public ::testing::Test {
protected:
    explicit SubtitleCatalogTest(int game = 0) : scope(game) {}
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override {
        // The catalog and the selection are emptied while the log is still open.
        ClearCatalog();
        ResetSelection();
        Engine::Log::Close();
    }

    // Makes the entry the current text language.
    static void TextLanguage(const std::string& name, const std::string& displayName) {
        Engine::Text::TextLanguage entry;
        entry.name = name;
        entry.displayName = displayName;
        // Entries pile up, and the index moves to the newest one, so a second call within a test
        // acts as a switch of language.
        Engine::Text::TextLanguages().push_back(entry);
        Engine::Text::CurrentTextLanguageIndex() = Engine::Text::TextLanguages().size() - 1;
    }
    std::string Log() {
        // The log is closed before it is read and opened again at once, so that the test can go on
        // logging.
        Engine::Log::Close();
        std::string log = kt::ReadLog(folder.Path());
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }
    static std::string OneSound(const std::string& text) {
        return kt::SubtitleFileWriter().Sound("1100B0", {{0, 2, text}}).Text();
    }
    static std::string SelectedName() {
        // The selection is an index into SubtitleLanguages(), and is empty when no language fits.
        const std::optional<std::size_t> selected = SelectedSubtitleLanguage();
        return selected ? SubtitleLanguages()[*selected].name : "(none)";
    }

    // Members are built in the order of declaration, so folder has to stand before packs, which
    // takes its path.
    kt::TempFolder folder;
    kt::MenuTextsScope scope;
    kt::LanguagePackTree packs{folder.Path()};
};

TEST_F(SubtitleCatalogTest, ABuiltInLanguageTakesThePackOfItsNativeOrEnglishName) {
    struct Case {
        const char* pack;
        const char* other; // a pack of another language, listed but not chosen
    };
    // The literals are split because a hex escape swallows every hex digit after it: without the
    // break, the "a" of "ais" would become part of \xA7.
    const Case cases[] = {{"Fran\xC3\xA7"
                           "ais",
                           "Deutsch"},
                          {"French", "Polski"},
                          {"fRENCH", "Polski"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        // Each case gets its own folder, so packs of the case before cannot add to the two
        // languages expected.
        kt::TempFolder game;
        kt::LanguagePackTree languages(game.Path());
        languages.Subtitles(c.pack, 0, OneSound("Bonjour \xC3\xA9t\xC3\xA9"));
        languages.Subtitles(c.other, 0, OneSound("other"));
        // Written for game 1 while the fixture runs game 0, so only two of the three packs are
        // listed.
        languages.Subtitles("Vorthane only", 1, OneSound("not this game's"));
        Engine::Text::TextLanguages().clear();
        TextLanguage("French", "Fran\xC3\xA7"
                               "ais");
        LoadCatalog();
        EXPECT_EQ(SubtitleLanguages().size(), 2u);
        EXPECT_EQ(SelectedName(), c.pack);
        ASSERT_TRUE(IsCatalogLoaded());
        const Cue& cue = LoadedDocument()->soundLines.at(0x1100B0).cues.at(0);
        EXPECT_EQ(cue.text, "Bonjour \xC3\xA9t\xC3\xA9");
        // The code points come sorted and each once: both "o" and both U+00E9 of the text count
        // once, and the two bytes C3 A9 give the single value 0xE9. The letters "h" and "e" of the
        // other pack are absent, since only the selected document counts.
        const std::vector<std::uint32_t> codes{' ', 'B', 'j', 'n', 'o', 'r', 't', 'u', 0xE9};
        EXPECT_EQ(SubtitleCodePoints(), codes);
        ResetSelection();
    }
}

TEST_F(SubtitleCatalogTest, APackLanguageTakesItsOwnPackAndNoMatchShowsNothing) {
    packs.Subtitles("Polski", 0, OneSound("Cze\xC5\x9B\xC4\x87"));
    TextLanguage("Languages/Polski", "Polski");
    LoadCatalog();
    EXPECT_EQ(SelectedName(), "Polski");
    EXPECT_NE(Log().find("[info] subtitles: Polski, 1 lines"), std::string::npos);

    // The Polski pack is still listed, but its name does not match, so the document loaded before
    // must go as well.
    TextLanguage("Languages/Polish", "Polish"); // a switch to a language without subtitles
    SelectForTextLanguage();
    EXPECT_FALSE(IsCatalogLoaded());
    EXPECT_EQ(SelectedName(), "(none)");
    EXPECT_TRUE(SubtitleCodePoints().empty());
    EXPECT_NE(Log().find("[info] subtitles: none in the text language"), std::string::npos);
    EXPECT_FALSE(FindLanguage(""));
}

TEST_F(SubtitleCatalogTest, ABrokenPackFileIsOneWarningAndNoLanguage) {
    // Two good lines come before the bad one, yet the whole file is refused. The index in the
    // message counts from 0, so the third line is lines[2].
    packs.Subtitles(
        "Polski", 0,
        R"({"lines":[{"sound":"1","text":"a"},{"sound":"2","text":"b"},{"sound":"3","cues":[{"text":7}]}]})");
    // JSON turns the \n into a real line break. The log shows control characters as "?", in the
    // pack name as in the key, so a pack cannot start a log line of its own.
    packs.Subtitles("Bad\x01Name", 0, R"({"menu":{"Line\nforged":1}})");
    packs.Subtitles("Dansk", 0, OneSound("Hej"));
    packs.File("Unread", "Subtitles/hlm.json/inner", "a folder, not a file");
    TextLanguage("Languages/Polski", "Polski");
    LoadCatalog();
    // Only Dansk is left, and as it is not the text language, nothing is loaded.
    ASSERT_EQ(SubtitleLanguages().size(), 1u);
    EXPECT_EQ(SubtitleLanguages()[0].name, "Dansk");
    EXPECT_FALSE(IsCatalogLoaded());
    const std::string log = Log();
    EXPECT_NE(log.find("[warn] subtitles: Bad?Name/Subtitles/hlm.json: menu.Line?forged must be a string\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("[warn] subtitles: Polski/Subtitles/hlm.json: lines[2].cues[0].text must be a string\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[info] subtitles: none in the text language"), std::string::npos);
    // A folder in the place of the file is passed over without a warning.
    EXPECT_EQ(log.find("Unread"), std::string::npos);
}

TEST_F(SubtitleCatalogTest, TheSelectedFileBrokenWhenReadAgainLeavesNoDocument) {
    const std::filesystem::path file = packs.Subtitles("Polski", 0, OneSound("a"));
    TextLanguage("Languages/Polski", "Polski");
    LoadCatalog();
    ASSERT_TRUE(IsCatalogLoaded());
    // The file changes after the catalog has listed it, so the language is still found and the
    // fault only appears when the file is read again.
    kt::WriteFixtureFile(file, "{\"lines\":7}");
    SelectForTextLanguage();
    EXPECT_FALSE(IsCatalogLoaded());
    EXPECT_EQ(SelectedName(), "(none)");
    EXPECT_NE(Log().find("[warn] subtitles: hlm.json: lines must be an array\n"), std::string::npos);

    // The failed read did not take the language off the list: the next selection tries the file
    // again and reports that it cannot be opened.
    std::filesystem::remove(file);
    SelectForTextLanguage();
    EXPECT_NE(Log().find("[warn] subtitles: hlm.json: cannot open the file\n"), std::string::npos);
}

TEST_F(SubtitleCatalogTest, TheDocumentsMenuTextsBecomeEngineTexts) {
    packs.Subtitles("Polski", 0, kt::SubtitleFileWriter().Menu("Common.Auto", "Automatyczny").Text());
    TextLanguage("Languages/Polski", "Polski");
    LoadCatalog();
    ASSERT_TRUE(IsCatalogLoaded());
    // The texts are copied out, so the document keeps its own menu when the map is moved away.
    Engine::Text::TranslationMap translations(LoadedDocument()->menu.begin(), LoadedDocument()->menu.end());
    Engine::Text::InstallEngineTextTranslations(std::move(translations));
    EXPECT_EQ(Engine::Text::LookupEngineText("Common.Auto"), "Automatyczny");
    // The installed texts are global, so an empty map takes them out again for the tests that
    // follow.
    Engine::Text::InstallEngineTextTranslations({});
}

TEST_F(SubtitleCatalogTest, TeardownEmptiesEverything) {
    packs.Subtitles("Polski", 0, OneSound("a"));
    TextLanguage("Languages/Polski", "Polski");
    LoadCatalog();
    kt::PlayingSounds sounds;
    // One second lies within the cue from 0 to 2, so there is an active cue for the teardown to
    // remove.
    sounds.Play(0x1100B0, 1.0);
    Update();
    ASSERT_EQ(ActiveCues().size(), 1u);
    ClearCatalog();
    EXPECT_FALSE(IsCatalogLoaded());
    // TearDown calls both functions once more, so each must also work on an empty catalog.
    ResetSelection();
    EXPECT_TRUE(SubtitleLanguages().empty() && ActiveCues().empty() && SubtitleCodePoints().empty() &&
                !SelectedSubtitleLanguage());
}

} // namespace
