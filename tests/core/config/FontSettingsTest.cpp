/*
 * Checks how font settings for each language are read from ini sections, how code pages and single
 * mappings fill a table from byte to code point, and how a font file name leads to a file on disk.
 * The tests work on process-wide state: the list of configured settings, the system font index,
 * the log, environment variables and the working folder. The fixture resets the list and the index
 * and reopens the log, while scoped objects inside a test override the environment. Expected
 * warnings are read through the fixture's log helper, which starts a new log after each read.
 */
#include "core/config/FontSettings.h"

#include "core/Log.h"
#include "support/IniFixtures.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace Engine::Config;
using Karnwick::Testing::MakeIniDocument;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::ScopedEnvironment;
using Karnwick::Testing::TempFolder;

namespace {

class FontSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Engine::Log::Open());
        // Drops any index built by an earlier test, since the tests point the system font folders
        // at different places.
        ResetSystemFontIndexForTesting();
    }
    void TearDown() override {
        Engine::Log::Close();
        ConfiguredFontSettings().clear();
        ResetSystemFontIndexForTesting();
    }
    // Closes the log so that its text is complete before it is read, then opens it again. The
    // checks rely on the reopened log being empty: a second call gives "" unless something was
    // logged in between.
    std::string Log() {
        Engine::Log::Close();
        const std::string text = ReadLog();
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void.
        EXPECT_TRUE(Engine::Log::Open());
        return text;
    }

    // Makes "game" the working folder, with the log there.
    void EnterGameFolder() {
        // The log is closed before the move and opened after it, so that the file ReadLog looks
        // for is in the new working folder.
        Engine::Log::Close();
        std::filesystem::create_directories(folder / "game");
        std::filesystem::current_path(folder / "game");
        ASSERT_TRUE(Engine::Log::Open());
    }

    // Outlives TearDown, so files written by a test are still there while the log is closed and
    // the index is reset.
    TempFolder folder;
};

// A name matches when it starts with "fonts." in any letter case and has at least one character
// after the dot.
TEST_F(FontSettingsTest, FontSectionNames) {
    const std::pair<const char*, bool> cases[] = {
        {"fonts.polski", true}, {"Fonts.Menu", true}, {"FONTS.x", true},  {"fonts.", false},
        {"fonts", false},       {"font.x", false},    {"xfonts.a", false}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsFontSection(name), expected) << name;
}

TEST_F(FontSettingsTest, SectionsAreReadPerLanguage) {
    const IniDocument document =
        MakeIniDocument({{"video", {{"menu", "no.ttf"}}},
                         {"fonts.Polski", {{"menu", "old.ttf"}}},
                         {"fonts.czech", {{"codepage", "1250"}, {"subtitles", "s.ttf"}}}});
    // The document stores names lower-cased, so [fonts.Polski] and [fonts.polski] are one section.
    IniDocument same = document;
    // Replaces "old.ttf", because this lookup reaches the section made above as [fonts.Polski].
    same.GetOrCreateSection("fonts.polski").GetOrCreate("menu") = "Menu Font.ttf";
    same.GetOrCreateSection("fonts.polski").GetOrCreate("tutorial") = "tut.ttf";
    ReadFontSections(same);
    // Two entries from three sections: [video] is not a font section and is skipped.
    ASSERT_EQ(ConfiguredFontSettings().size(), 2u);
    const FontSettings* polski = FindFontSettings("POLSKI");
    ASSERT_NE(polski, nullptr);
    EXPECT_EQ(polski->menu, "Menu Font.ttf");
    EXPECT_EQ(polski->tutorial, "tut.ttf");
    // Keys missing from a section leave an empty file name, and a missing codepage gives the
    // default table.
    EXPECT_EQ(polski->subtitles, "");
    EXPECT_EQ(polski->byteMap, DefaultFontSettings().byteMap);
    const FontSettings* czech = FindFontSettings("Czech");
    ASSERT_NE(czech, nullptr);
    EXPECT_EQ(czech->byteMap[0x8A], 0x0160u); // S caron in 1250
    EXPECT_EQ(FindFontSettings("video"), nullptr);
    // A new read replaces the list instead of adding to it, so an empty document empties it.
    ReadFontSections(IniDocument());
    EXPECT_TRUE(ConfiguredFontSettings().empty());
}

TEST_F(FontSettingsTest, DefaultsAreCodePage1252) {
    const FontSettings& defaults = DefaultFontSettings();
    EXPECT_TRUE(defaults.menu.empty());
    EXPECT_EQ(defaults.byteMap[0x41], 0x41u);
    EXPECT_EQ(defaults.byteMap[0x80], 0x20ACu);
    EXPECT_EQ(defaults.byteMap[0x81], 0x81u); // undefined in 1252: same value
    EXPECT_EQ(defaults.byteMap[0xFF], 0xFFu);
}

TEST_F(FontSettingsTest, CodePageTables) {
    struct Case {
        std::int32_t codePage;
        std::uint8_t byte;
        std::uint32_t codePoint;
    };
    const Case cases[] = {{1250, 0xA5, 0x0104}, {1251, 0xC0, 0x0410}, {1251, 0x98, 0x98},
                          {1252, 0x9F, 0x0178}, {1253, 0xC1, 0x0391}, {1254, 0xD0, 0x011E},
                          {1255, 0xE0, 0x05D0}, {1256, 0xC7, 0x0627}, {1257, 0xC0, 0x0104},
                          {1258, 0xDD, 0x01AF}, {1258, 0x41, 0x41}};
    for (const Case& c : cases) {
        // A new zeroed map for each case, so that an entry cannot be left over from the code page
        // before.
        ByteMap map{};
        ASSERT_TRUE(BuildCodePageMap(c.codePage, map));
        EXPECT_EQ(map[c.byte], c.codePoint) << c.codePage << " " << int(c.byte);
    }
    ByteMap untouched{};
    // A marker that building a table would overwrite, as byte 0 maps to 0; it shows that a refused
    // code page leaves the map alone.
    untouched[0] = 7;
    // 1249 and 1259 sit just outside the accepted range, and 437 is a real code page that is still
    // refused.
    for (const std::int32_t bad : {1249, 1259, 0, -1252, 437})
        EXPECT_FALSE(BuildCodePageMap(bad, untouched));
    EXPECT_EQ(untouched[0], 7u);
}

TEST_F(FontSettingsTest, CodePageSettings) {
    // The language name "test" is what the warnings show as [fonts.test]; the section name "s"
    // plays no part.
    const auto read = [](const char* codePage) {
        return ReadFontSettings("test", MakeIniDocument({{"s", {{"codepage", codePage}}}}).GetSection("s"));
    };
    EXPECT_EQ(read("1251").byteMap[0xC0], 0x0410u);
    EXPECT_EQ(Log(), "");
    // Text that is not a number falls back to 1252 silently, while a number outside the range
    // falls back with a warning.
    EXPECT_EQ(read("abc").byteMap, DefaultFontSettings().byteMap);
    EXPECT_EQ(read("").byteMap, DefaultFontSettings().byteMap);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(read("1249").byteMap, DefaultFontSettings().byteMap);
    EXPECT_EQ(read("0").byteMap, DefaultFontSettings().byteMap);
    EXPECT_EQ(Log(),
              "[warn] configuration: [fonts.test] codepage 1249 is not one of 1250 to 1258; using 1252\n"
              "[warn] configuration: [fonts.test] codepage 0 is not one of 1250 to 1258; using 1252\n");
}

TEST_F(FontSettingsTest, ByteMappings) {
    // Commas, semicolons, spaces and tabs all separate mappings. The character is either U+ and
    // hex digits, in either letter case, or literal UTF-8: the bytes CE A9 give 0x0E shifted left
    // by 6, plus 0x29, which is 0x3A9.
    const FontSettings good = ReadFontSettings(
        "pl", MakeIniDocument(
                  {{"s", {{"codepage", "1250"}, {"bytes", "80:U+20AC, 8D:\xCE\xA9;9d:u+2122\t41:U+110000"}}}})
                  .GetSection("s"));
    EXPECT_EQ(good.byteMap[0x80], 0x20ACu);
    EXPECT_EQ(good.byteMap[0x8D], 0x03A9u);
    EXPECT_EQ(good.byteMap[0x9D], 0x2122u);
    EXPECT_EQ(good.byteMap[0x41], 0x110000u);
    EXPECT_EQ(good.byteMap[0x8A], 0x0160u); // the code page's own entries stay
    EXPECT_EQ(Log(), "");

    ByteMap map = DefaultFontSettings().byteMap;
    // Good and bad mappings are mixed to show that a bad one is reported and skipped without
    // ending the parse. Among the bad ones, EF BF BD is the replacement character U+FFFD, and C3
    // is a UTF-8 lead byte with no byte after it.
    ParseFontBytes("pl",
                   "GG:A 100:A :A 41: 41:AB 41:U+ 41:U+123456789 41:U+ZZ 41 42:\xEF\xBF\xBD 43:\xC3 "
                   "44:U+0,45:B,,46:C;46:D",
                   map);
    EXPECT_EQ(map[0x44], 0u);
    EXPECT_EQ(map[0x45], 0x42u);
    EXPECT_EQ(map[0x46], 0x44u); // a later mapping of the same byte wins
    // Several bad mappings name byte 41, and none of them may change its entry.
    EXPECT_EQ(map[0x41], 0x41u);
    const std::string log = Log();
    // The quotes around each piece are part of the searched text, so the warning for "41:AB"
    // cannot pass for the one for "41:".
    for (const char* piece : {"GG:A", "100:A", ":A", "41:", "41:AB", "41:U+", "41:U+123456789", "41:U+ZZ",
                              "41", "42:\xEF\xBF\xBD", "43:\xC3"})
        EXPECT_NE(log.find(std::string("[warn] configuration: [fonts.pl] bytes: '") + piece +
                           "' is not <hex byte>:<character>\n"),
                  std::string::npos)
            << piece;
}

TEST_F(FontSettingsTest, SystemFontFoldersFollowTheEnvironment) {
    ScopedEnvironment home("HOME", "/home/player");
    // nullopt leaves the variable unset, which differs from setting it to an empty string.
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    {
        ScopedEnvironment root("SystemRoot", std::nullopt);
        ScopedEnvironment windir("windir", std::nullopt);
        ScopedEnvironment local("LOCALAPPDATA", std::nullopt);
        // With neither Windows variable set the first folder falls back to C:/Windows/Fonts, and
        // without LOCALAPPDATA the per-user Windows folder is left out.
        EXPECT_EQ(SystemFontFolders(), (std::vector<std::filesystem::path>{
                                           "C:/Windows/Fonts", "/usr/share/fonts", "/usr/local/share/fonts",
                                           "/home/player/.local/share/fonts", "/home/player/.fonts"}));
    }
    {
        // An empty SystemRoot counts as unset, so windir is used instead.
        ScopedEnvironment root("SystemRoot", "");
        ScopedEnvironment windir("windir", "/win");
        ScopedEnvironment local("LOCALAPPDATA", "/local");
        ScopedEnvironment xdg("XDG_DATA_HOME", "/xdg");
        const auto folders = SystemFontFolders();
        ASSERT_GE(folders.size(), 2u);
        EXPECT_EQ(folders[0], std::filesystem::path("/win/Fonts"));
        EXPECT_EQ(folders[1], std::filesystem::path("/local/Microsoft/Windows/Fonts"));
        EXPECT_EQ(folders[4], std::filesystem::path("/xdg/fonts"));
    }
    {
        ScopedEnvironment root("SystemRoot", "/root");
        ScopedEnvironment windir("windir", "/win");
        // SystemRoot wins when both variables have a value.
        EXPECT_EQ(SystemFontFolders()[0], std::filesystem::path("/root/Fonts"));
    }
}

TEST_F(FontSettingsTest, FindsFontsInTheFoldersInOrder) {
    const auto system = folder / "system";
    const auto user = folder / "user";
    ScopedEnvironment root("SystemRoot", system.string());
    ScopedEnvironment local("LOCALAPPDATA", user.string());
    // Each file's content tells which copy was found. Folder b is written before a, so finding "a"
    // shows that the result follows sorted order and not creation order.
    folder.Write("system/Fonts/b/Arial.TTF", "b");
    folder.Write("system/Fonts/a/Arial.TTF", "a");
    folder.Write("system/Fonts/Extra/Deep.ttf", "deep");
    folder.Write("user/Microsoft/Windows/Fonts/arial.ttf", "user");
    folder.Write("user/Microsoft/Windows/Fonts/Mine.otf", "mine");
    folder.Write("game/Languages/Polski/Menu.TTF", "language");
    folder.Write("game/Menu.ttf", "game");
    folder.Write("game/Only Game.ttf", "game only");
    std::filesystem::create_directories(folder / "game/Languages/Empty");
    // Has to come before the lookups, because the game and Languages folders are found relative to
    // the working folder.
    EnterGameFolder();

    const auto bytes = [](const std::filesystem::path& path) {
        return Karnwick::Testing::ReadFileBytes(path);
    };
    // The system folder is searched before the user's, which also holds an arial.ttf.
    EXPECT_EQ(bytes(FindSystemFontFile("ARIAL.ttf")), "a");
    EXPECT_EQ(bytes(FindSystemFontFile("mine.OTF")), "mine");
    EXPECT_TRUE(FindSystemFontFile("none.ttf").empty());

    // The search goes from the language's folder to the game folder and then to the system fonts,
    // ignoring case in folder and file names.
    EXPECT_EQ(bytes(FindFontFile("menu.ttf", "polski")), "language");
    EXPECT_EQ(bytes(FindFontFile("menu.ttf", "Empty")), "game");
    EXPECT_EQ(bytes(FindFontFile("menu.ttf", "Missing")), "game");
    EXPECT_EQ(bytes(FindFontFile("only game.ttf", "polski")), "game only");
    EXPECT_EQ(bytes(FindFontFile("Arial.ttf", "polski")), "a");
    // A backslash separates folders too, and the path is taken relative to a font folder.
    EXPECT_EQ(bytes(FindFontFile("extra\\DEEP.ttf", "")), "deep");
    // Deep.ttf exists, but under Extra, so the folder part of a name has to match as well.
    EXPECT_TRUE(FindFontFile("other/Deep.ttf", "").empty());
    EXPECT_TRUE(FindFontFile("", "polski").empty());
    EXPECT_TRUE(FindFontFile("Languages", "").empty()); // a folder is not a font
    EXPECT_EQ(Log(), "");
}

TEST_F(FontSettingsTest, NamesOutsideTheFontFoldersAreRefused) {
    folder.Write("secret.ttf", "secret");
    folder.Write("game/Languages/x/keep.ttf", "keep");
    EnterGameFolder();
    // From the game folder, "Languages\..\..\secret.ttf" goes down one level and up two and so
    // reaches the file written above. An empty result there comes from the refusal and not from a
    // missing file.
    for (const std::string& name :
         {(folder / "secret.ttf").string(), std::string("../secret.ttf"),
          std::string("Languages\\..\\..\\secret.ttf"), std::string("C:\\Windows\\Fonts\\a.ttf"),
          std::string("\\\\server\\share\\a.ttf"), std::string("x/../../secret.ttf")}) {
        EXPECT_TRUE(FindFontFile(name, "x").empty()) << name;
        // Comparing the whole log shows that a refused name is reported once, however many folders
        // there are to search.
        EXPECT_EQ(Log(), "[warn] configuration: font file name '" + name +
                             "' is refused: it must name a file inside the font folders\n");
    }
    EXPECT_FALSE(FindFontFile("keep.ttf", "x").empty());
    EXPECT_TRUE(FindFontFile("..keep.ttf", "x").empty()); // a name, not a climb: just not there
    EXPECT_EQ(Log(), "");
}

} // namespace
