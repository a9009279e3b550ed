/*
 * Runs LoadMenuLocalization on small game folders and checks what the lookups give afterwards. A
 * load takes the INI texts and the language from the archive, and packages from the Menu folder:
 * tagged .tqm files in the first two games, binary .tqb files and a font from the language's own
 * folder in the third. The texts, glyph list, ordinal and paths are shared state, which a load
 * replaces on success and leaves alone on failure. The fixture class picks the game.
 */
#include "text/MenuLocalization.h"

#include "core/Log.h"
#include "text/GlyphCodeList.h"
#include "text/MenuTextKey.h"

#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/TempFolder.h"
#include "support/TqbWriter.h"
#include "support/TqmText.h"
#include "support/VurDataWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Engine::Text;
namespace kt = Karnwick::Testing;

// A game folder of one game: "VURData.bf" with the INI text and a "Menu" folder, the log open.
class MenuLocalizationTest : public ::testing::Test {
protected:
    explicit MenuLocalizationTest(int game = 1) : scope(game) {}
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override { Engine::Log::Close(); }

    std::filesystem::path Archive(const std::string& ini) {
        kt::VurDataWriter archive;
        archive.Ini(ini);
        return archive.Write(folder.Path());
    }
    // Without arguments the language comes from the INI text, and the Menu folder is the one
    // beside the archive.
    bool Load(std::optional<int> ordinal = std::nullopt, const std::filesystem::path& menu = {}) {
        return LoadMenuLocalization(folder / "VURData.bf", ordinal, menu);
    }
    // Closes the log to read it and opens it again for the rest of the test. The reopening uses
    // EXPECT because a fatal ASSERT does not compile in a function that returns a value.
    std::string Log() {
        Engine::Log::Close();
        std::string log = kt::ReadLog(folder.Path());
        EXPECT_TRUE(Engine::Log::Open());
        return log;
    }

    // Must stay ahead of menu, whose initialiser calls folder.Path(): members are built in the
    // order of their declaration.
    kt::TempFolder folder;
    kt::MenuTextsScope scope;
    kt::MenuTree menu{folder.Path()};
};

class MenuLocalizationFirstGameTest : public MenuLocalizationTest {
protected:
    MenuLocalizationFirstGameTest() : MenuLocalizationTest(0) {}
};

class MenuLocalizationThirdGameTest : public MenuLocalizationTest {
protected:
    MenuLocalizationThirdGameTest() : MenuLocalizationTest(2) {}
};

TEST_F(MenuLocalizationTest, IniTextsComeFirstThenEachPackageOccurrence) {
    Archive("[General]\nLanguage=German\n[Keys]\nIOD_1_0=Linke Maustaste\nLine=a\\nb\n");
    // Written first, yet its text comes last: occurrences are numbered through the files in their
    // order, so a.tqm gives 0 and 1 for its two "Keys" sections and this file gives 2.
    menu.Write("b/second.tqm", kt::TqmPackage("two", {{"Keys", {{"Shared", "b1"}}}}));
    menu.Write("a.tqm", kt::TqmPackage("one", {{"Keys", {{"IOD_1_0", "ignored"}, {"Shared", "a1"}}},
                                               {"Keys", {{"Shared", "a2"}}}}));
    ASSERT_TRUE(Load());

    // The INI text wins although a.tqm holds the same key, and it has no occurrences to count, so
    // index 1 gives it too.
    EXPECT_EQ(LookupMenuText("Keys", "IOD_1_0"), "Linke Maustaste");
    EXPECT_EQ(LookupMenuText("Keys", "IOD_1_0", 1), "Linke Maustaste") << "the index does not matter";
    EXPECT_EQ(LookupMenuText("Keys", "Line"), "a\nb") << "escapes decoded in the second game";
    EXPECT_EQ(LookupMenuText("Keys", "Shared", 0), "a1");
    EXPECT_EQ(LookupMenuText("Keys", "Shared", 1), "a2");
    EXPECT_EQ(LookupMenuText("Keys", "Shared", 2), "b1") << "file order, then order in the file";
    EXPECT_EQ(LookupMenuText("Keys", "Shared", 3), "!MISSING!");
    EXPECT_EQ(LookupMenuText("keys", "Shared"), "!MISSING!") << "names are case-sensitive";
    EXPECT_EQ(LookupMenuText("Keys", MenuTextNameHash("Shared"), 1), "a2");
    EXPECT_EQ(LookupMenuText("Keys", std::uint32_t{0}), "!MISSING!");
    EXPECT_EQ(CurrentTextLanguageOrdinal(), 4);
    EXPECT_EQ(MenuFolder(), folder / "Menu");
    EXPECT_EQ(MenuLanguageFolder(), folder / "Menu");
    EXPECT_EQ(LocalDataArchivePath(), folder / "VURData.bf");
    EXPECT_NE(Log().find("[info] Loaded " + (folder / "VURData.bf").string() + "\n"), std::string::npos);

    ClearMenuLocalization();
    EXPECT_EQ(LookupMenuText("Keys", "IOD_1_0"), "!MISSING!");
    EXPECT_TRUE(MenuFolder().empty());
    EXPECT_TRUE(LocalDataArchivePath().empty());
    EXPECT_EQ(CurrentTextLanguageOrdinal(), 4) << "the release keeps the ordinal";
}

TEST_F(MenuLocalizationFirstGameTest, KeepsIniEscapesAndTakesOnlyPackageFiles) {
    Archive("[General]\nLanguage=Dutch\n[Menu]\nLine=a\\nb {233}\n");
    menu.Write("Upper.TQM", kt::TqmPackage("p", {{"Menu", {{"Title", "T\\n{233}"}}}}));
    // None of these three may be taken for a package, since one that does not parse would fail the
    // load. To std::filesystem the name ".tqm" has no extension.
    menu.Write(".tqm", "not a package");
    menu.Write("notes.txt", "not a package");
    menu.Write("nested/readme.tqm.bak", "not a package");
    ASSERT_TRUE(Load());
    EXPECT_EQ(LookupMenuText("Menu", "Line"), "a\\nb {233}");
    EXPECT_EQ(LookupMenuText("Menu", "Title"), "T\n\xE9") << "package texts are always decoded";
    EXPECT_EQ(CurrentTextLanguageOrdinal(), 0) << "Dutch is not a language of the first game";

    // The next load succeeds without the folder and drops the package texts of the load before.
    // Its given 3 overrides the INI's Dutch.
    std::filesystem::remove_all(menu.Path());
    ASSERT_TRUE(Load(3));
    EXPECT_EQ(LookupMenuText("Menu", "Title"), "!MISSING!") << "no Menu folder: INI texts only";
    EXPECT_EQ(LookupMenuText("Menu", "Line"), "a\\nb {233}");
    EXPECT_EQ(CurrentTextLanguageOrdinal(), 3) << "the given ordinal";
}

TEST_F(MenuLocalizationTest, IniTextsTakeThePackagesAccents) {
    Archive("[General]\nLanguage=French\n[Main]\nTitle=CREER UN PROFIL\nHint=Creer un profil francais\n"
            "Other=Options\n");
    menu.Write(
        "menu.tqm",
        kt::TqmPackage(
            "p",
            {{"Main", {{"Title", "Cr{233}er un profil"}, {"Other", "Options"}, {"Lang", "Fran{231}ais"}}}}));
    ASSERT_TRUE(Load());
    // "CREER UN PROFIL" equals the package's "Cr{233}er un profil" but for case and accents, so
    // the package's text replaces it. The octal \351 ends after three digits, where \xE9 would
    // swallow the following e as a hex digit.
    EXPECT_EQ(LookupMenuText("Main", "Title"), "Cr\351er un profil") << "the whole text, in its case";
    // No package text matches this one as a whole, so its words are matched singly: "Creer" is
    // found in Title and "francais" in "Fran{231}ais". The INI's small f stays.
    EXPECT_EQ(LookupMenuText("Main", "Hint"), "Cr\351er un profil fran\347ais") << "word by word";
    EXPECT_EQ(LookupMenuText("Main", "Other"), "Options");
}

TEST_F(MenuLocalizationThirdGameTest, ReadsTheLanguageFoldersBinaryPackagesAndFont) {
    Archive("[General]\nLanguage=spanish\n[Page]\nName=Pagina\n");
    const std::uint32_t page = MenuTextNameHash("OptionsPage");
    kt::TqbWriter package;
    package.Page(0, page).elements.push_back(kt::TqbTextElement(0, 7, u"\u0141\u00F3d\u017A"));
    menu.Write("spanish/pages/options.TQB", package.Bytes());
    kt::TqbWriter later;
    // The numbers 3 and 8 differ from the 0 and 0 of the first package, but the page hash and key
    // 7 are the same, so this is occurrence 1 of that text.
    later.Page(3, page).elements.push_back(kt::TqbTextElement(8, 7, u"Opciones"));
    menu.Write("spanish/zz.tqb", later.Bytes());
    // Neither of these two files is a valid package, so the load would fail if it read outside the
    // language folder.
    menu.Write("ENGLISH/english.tqb", "not read");
    menu.Write("options.tqb", "not read either");
    // Three of the eleven codes stay, in their order: 0x41 and 0xFF are Latin-1, and the Cyrillic
    // codes, 0x2524 and 0x255B take no slot either. So 0x0141 gets byte 0x80, 0x017A gets 0x81 and
    // 0x2500 gets 0x82.
    const std::uint16_t codes[] = {0x41,   0xFF,   0x0141, 0x0401, 0x0410, 0x044F,
                                   0x0451, 0x2524, 0x255B, 0x017A, 0x2500};
    menu.Font("spanish", codes);
    ASSERT_TRUE(Load());
    EXPECT_EQ(GlyphCodeList(), (std::vector<std::uint16_t>{0x0141, 0x017A, 0x2500}));
    // 0x0141 becomes \x80, 0xF3 and the d stay, and 0x017A becomes \x81, so the font's list must
    // be known before the package texts are converted.
    EXPECT_EQ(LookupMenuText("OptionsPage", std::uint32_t{7}), "\x80\363d\x81");
    EXPECT_EQ(LookupMenuText("OptionsPage", std::uint32_t{7}, 1), "Opciones")
        << "the same key in a later file";
    EXPECT_EQ(LookupMenuText("OptionsPage", "7"), "!MISSING!") << "a key name is hashed";
    EXPECT_EQ(MenuLanguageFolder(), menu.Path() / "spanish") << "found without regard to case";
    EXPECT_EQ(CurrentTextLanguageOrdinal(), 2);
    EXPECT_EQ(TextLanguageUpperName(), "SPANISH");
}

TEST_F(MenuLocalizationThirdGameTest, TheLanguageFolderNameFallsBackToEnglish) {
    struct Case {
        const char* language;
        std::optional<int> ordinal;
        const char* folder;
    };
    // An empty name or one with bytes outside ASCII gives ENGLISH, while an unknown plain name is
    // used in capitals. Ordinal 1 wins over the INI's German; with ordinal 5 the folder is still
    // the INI's GERMAN.
    const Case cases[] = {
        {"Espa\xC3\xB1ol", std::nullopt, "ENGLISH"},
        {"", std::nullopt, "ENGLISH"},
        {"Klingon", std::nullopt, "KLINGON"},
        {"German", 1, "FRENCH"},
        {"German", 5, "GERMAN"},
    };
    // Only ENGLISH gets a folder. For the other names the load still succeeds and keeps the path,
    // and it must empty the glyph list left by an earlier ENGLISH round.
    menu.Font("ENGLISH", std::vector<std::uint16_t>{0x20AC});
    for (const Case& c : cases) {
        Archive(std::string("[General]\nLanguage=") + c.language + "\n");
        ASSERT_TRUE(Load(c.ordinal)) << c.language;
        EXPECT_EQ(MenuLanguageFolder(), menu.Path() / c.folder) << c.language;
        const std::vector<std::uint16_t> expected = std::string(c.folder) == "ENGLISH"
                                                        ? std::vector<std::uint16_t>{0x20AC}
                                                        : std::vector<std::uint16_t>{};
        EXPECT_EQ(GlyphCodeList(), expected) << "no font file: an empty list; " << c.language;
    }
}

TEST_F(MenuLocalizationThirdGameTest, UpperCaseNamesOfTheOrdinals) {
    const std::pair<int, std::string_view> cases[] = {{0, "ENGLISH"}, {1, "FRENCH"},  {2, "SPANISH"},
                                                      {3, "ITALIAN"}, {4, "GERMAN"},  {5, "JAPANESE"},
                                                      {8, "JAPAN"},   {6, "ENGLISH"}, {-1, "ENGLISH"}};
    for (const auto& [ordinal, name] : cases) {
        CurrentTextLanguageOrdinal() = ordinal;
        EXPECT_EQ(TextLanguageUpperName(), name) << ordinal;
    }
    // Ordinal 5 is Japanese in the third game and Dutch in the second, so the name depends on the
    // game as well as on the ordinal.
    Engine::Core::App().gameIndex = 1;
    CurrentTextLanguageOrdinal() = 5;
    EXPECT_EQ(TextLanguageUpperName(), "ENGLISH") << "Dutch has none";
}

struct FailureCase {
    const char* name;
    std::function<void(const std::filesystem::path& game)> write; // into the other game folder
    const char* logged; // the error line's start; "{game}" stands for the other game folder
};

// One good English load is followed by loads of other folders with ordinal 1 that fail for
// different reasons. After each, the texts, glyph list, ordinal and paths must be those of the
// good load, so a load may not leave a part of itself behind when a later part fails.
TEST_F(MenuLocalizationThirdGameTest, AFailingLoadKeepsEverythingOfTheLastOne) {
    Archive("[General]\nLanguage=English\n[Main]\nTitle=Kept\n");
    kt::TqbWriter package;
    package.Page(0, 5).elements.push_back(kt::TqbTextElement(0, 1, u"kept \u0152"));
    menu.Write("ENGLISH/main.tqb", package.Bytes());
    menu.Font("ENGLISH", std::vector<std::uint16_t>{0x0152});
    ASSERT_TRUE(Load());

    // Gives the failing folder a font with other codes, so a glyph list stored before the packages
    // are read would show up as a changed list.
    const auto withFrenchFont = [](const std::filesystem::path& game) {
        kt::WriteMinimalVurData(game);
        kt::MenuTree(game).Font("FRENCH", std::vector<std::uint16_t>{0x0141, 0x0142});
    };
    // Some of the writers hold references to withFrenchFont and package, which outlive the loop
    // that calls them.
    std::vector<FailureCase> cases = {
        {"no archive", [](const std::filesystem::path& game) { std::filesystem::create_directories(game); },
         "[error] Failed to open {game}/VURData.bf\n"},
        {"a damaged archive",
         [](const std::filesystem::path& game) {
             kt::VurDataWriter archive;
             archive.Ini("[Main]\nTitle=new\n").reserved = 1;
             archive.Write(game);
         },
         "[error] Failed to parse {game}/VURData.bf\n"},
        {"a truncated package",
         [&](const std::filesystem::path& game) {
             withFrenchFont(game);
             kt::MenuTree(game).Write("FRENCH/a.tqb", "TARVO");
         },
         "[error] Failed to read menu localization: Truncated TQB\n"},
        {"a package of the other kind",
         [&](const std::filesystem::path& game) {
             withFrenchFont(game);
             kt::MenuTree(game).Write("FRENCH/b.TQB", kt::TqmPackage("p", {{"Main", {{"Title", "x"}}}}));
         },
         "[error] Failed to read menu localization: Unsupported TQB header\n"},
    };
    if (::geteuid() != 0) // permissions do not stop the superuser
        cases.push_back({"a package that does not open",
                         [&](const std::filesystem::path& game) {
                             withFrenchFont(game);
                             const auto file = kt::MenuTree(game).Write("FRENCH/c.tqb", package.Bytes());
                             std::filesystem::permissions(file, std::filesystem::perms::none);
                         },
                         "[error] Failed to open menu localization '{game}/Menu/FRENCH/c.tqb'\n"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FailureCase& c = cases[i];
        const std::filesystem::path game = folder / ("Other" + std::to_string(i));
        c.write(game);
        EXPECT_FALSE(LoadMenuLocalization(game / "VURData.bf", 1, game / "Menu")) << c.name;
        std::string logged = c.logged;
        if (const std::size_t at = logged.find("{game}"); at != std::string::npos)
            logged.replace(at, 6, game.string());
        EXPECT_NE(Log().find(logged), std::string::npos) << c.name;

        EXPECT_EQ(LookupMenuText("Main", "Title"), "Kept") << c.name;
        // Page 5 and key 1 are the raw numbers written above, so the store is asked directly and
        // not by name. The \x80 byte means 0x0152 only while the kept glyph list has that code
        // first.
        const std::vector<std::string>* kept = MenuTexts().packageTexts.Find({5, 1});
        ASSERT_NE(kept, nullptr) << c.name;
        EXPECT_EQ(*kept, std::vector<std::string>{"kept \x80"}) << c.name;
        EXPECT_EQ(GlyphCodeList(), std::vector<std::uint16_t>{0x0152}) << c.name;
        EXPECT_EQ(CurrentTextLanguageOrdinal(), 0) << c.name;
        EXPECT_EQ(MenuFolder(), folder / "Menu") << c.name;
        EXPECT_EQ(MenuLanguageFolder(), folder / "Menu/ENGLISH") << c.name;
        EXPECT_EQ(LocalDataArchivePath(), folder / "VURData.bf") << c.name;
    }
}

TEST_F(MenuLocalizationTest, AnInvalidTaggedPackageFailsTheLoad) {
    Archive("[General]\nLanguage=English\n");
    // The tags are well formed but there are two roots, and the message names the file. The
    // unclosed NAME further down fails on the tags themselves, with a message that tells the fault
    // instead.
    const std::filesystem::path file = menu.Write("x/two roots.tqm", "<PACKAGE/><PACKAGE/>");
    EXPECT_FALSE(Load());
    EXPECT_NE(Log().find("[error] Invalid or unsupported menu localization '" + file.string() + "'\n"),
              std::string::npos);
    menu.Write("x/two roots.tqm", "<PACKAGE><NAME>p</PACKAGE>");
    EXPECT_FALSE(Load());
    EXPECT_NE(Log().find("[error] Failed to read menu localization: Mismatched TQM tag\n"),
              std::string::npos);
    EXPECT_TRUE(kt::MenuLocalizationIsFresh());
}

} // namespace
