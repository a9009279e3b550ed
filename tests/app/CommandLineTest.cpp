/*
 * Runs ParseCommandLine on lists of arguments and checks three outcomes together: the return
 * value, the request left in App().startMap and the lines written to the log. The request is
 * program-wide, so it is saved before a parse and put back afterwards. The log has to be open
 * before the parse and closed before it is read. Most inputs are rows of one table. Two separate
 * tests cover a line with two mistakes in it, and the overload that takes its map names from the
 * menu texts.
 */
#include "app/CommandLine.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "support/MenuTextsScope.h"
#include "support/TempFolder.h"
#include "text/MenuTextKey.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Engine::Core;

// One run of the parser. The arguments leave out the program name, which the test puts in front.
// present and index are what App().startMap must hold afterwards, in failing rows too.
struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool result;
    bool present;
    std::uint32_t index;
    const char* logged; // a line the log must hold, or null for "no option lines at all"
};

// Two names share a beginning, so a match has to cover the whole name: 055_ACCESSROOM must give
// 56, while a search by prefix could stop at 55.
const SpecialLoadMapList maps = {{3, "001_Courtyard"}, {55, "055_AccessRoom_V2"}, {56, "055_AccessRoom"}};

// The rows also fix which error wins. A repeated --map is reported before its value is judged, so
// neither "nonsense" nor a missing second name gets a message of its own expected. An unknown
// option is only a warning: the parse still succeeds, and a later --map still counts, as in the
// row with -w.
const Case cases[] = {
    {"no arguments", {}, true, false, 0, nullptr},
    {"separate name",
     {"--map", "055_AccessRoom_V2"},
     true,
     true,
     55,
     "[info] startup: Special Load Map '055_AccessRoom_V2' (index 55)"},
    {"joined name",
     {"--map=055_AccessRoom_V2"},
     true,
     true,
     55,
     "[info] startup: Special Load Map '055_AccessRoom_V2' (index 55)"},
    {"name without regard to case",
     {"--map", "055_ACCESSROOM"},
     true,
     true,
     56,
     "[info] startup: Special Load Map '055_AccessRoom' (index 56)"},
    {"option name in capitals is unknown",
     {"--MAP", "001_Courtyard"},
     true,
     false,
     0,
     "[warn] Ignoring unknown startup option: --MAP"},
    {"option as the last argument",
     {"--map"},
     false,
     false,
     0,
     "[error] --map requires a Special Load Map name, for example --map 055_AccessRoom_V2"},
    {"joined form with nothing after the equals sign",
     {"--map="},
     false,
     false,
     0,
     "[error] --map requires a Special Load Map name, for example --map 055_AccessRoom_V2"},
    {"name that begins with two dashes",
     {"--map", "--fullscreen"},
     false,
     false,
     0,
     "[error] --map requires a Special Load Map name, for example --map 055_AccessRoom_V2"},
    {"given twice",
     {"--map", "001_Courtyard", "--map=nonsense"},
     false,
     false,
     0,
     "[error] --map may only be specified once"},
    {"given twice, second empty",
     {"--map=001_Courtyard", "--map"},
     false,
     false,
     0,
     "[error] --map may only be specified once"},
    {"unknown option before the map",
     {"-w", "--map", "001_courtyard"},
     true,
     true,
     3,
     "[warn] Ignoring unknown startup option: -w"},
    {"unknown map",
     {"--map", "999_Nowhere"},
     false,
     false,
     0,
     "[error] Unknown Special Load Map: 999_Nowhere"},
};

// The parse writes the program-wide start-map request: each test puts it back.
class CommandLine : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override { App().startMap = saved_; }

private:
    // Copied when the fixture is built, which is before the test body overwrites the request.
    StartMapRequest saved_ = App().startMap;
};

TEST_P(CommandLine, ParsesTheStartMap) {
    const Case& c = GetParam();
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    // Starting from 7 and true makes the rows that expect 0 and false meaningful: they pass only
    // if the parse itself clears the old request, even when it fails.
    App().startMap = StartMapRequest{7, true}; // cleared first

    // The strings own the characters that argv points to. The list must be complete before the
    // first pointer is taken, because a growing vector moves its strings.
    std::vector<std::string> storage = {"karnwick"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());

    EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data(), maps), c.result);
    EXPECT_EQ(App().startMap.present, c.present);
    EXPECT_EQ(App().startMap.index, c.index);
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    // The added newline ties the expected text to the end of a log line, so extra words after it
    // fail the row. A null asks for an entirely empty log.
    if (c.logged)
        EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
    else
        EXPECT_EQ(log, "");
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "given twice, second empty" becomes given_twice__second_empty.
INSTANTIATE_TEST_SUITE_P(Options, CommandLine, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// The line holds two mistakes, an unknown first name and a repeated option. Only the repeat may be
// logged, so no name may be looked up before the whole line has been checked for repeats.
TEST(CommandLineFailure, TheSecondMapIsNotLookedAt) {
    const StartMapRequest saved = App().startMap;
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    std::vector<std::string> storage = {"karnwick", "--map", "999_Nowhere", "--map", "001_Courtyard"};
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    EXPECT_FALSE(ParseCommandLine(5, argv.data(), maps));
    Engine::Log::Close();
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("--map may only be specified once"), std::string::npos);
    EXPECT_EQ(log.find("Unknown Special Load Map"), std::string::npos);
    App().startMap = saved;
}

// The program's own list: the game's Special Load Maps from its menu texts.
TEST(CommandLineMenuTexts, ResolvesTheNameThroughTheGamesSpecialLoadMaps) {
    const StartMapRequest saved = App().startMap;
    Karnwick::Testing::TempFolder folder;
    Karnwick::Testing::MenuTextsScope texts(1);
    // A key is a pair of hashes, the group MapNames and the name of the entry in it.
    const auto key = [](const char* name) {
        return Engine::Text::MenuTextKey{Engine::Text::MenuTextNameHash("MapNames"),
                                         Engine::Text::MenuTextNameHash(name)};
    };
    // The names are deliberately out of alphabetical order. 200_Palace sits under SL_000 and must
    // get index 0, whereas sorting by map name would give it 1.
    std::map<Engine::Text::MenuTextKey, std::string> entries{{key("SL_000"), "200_Palace"},
                                                             {key("SL_001"), "100_Docks"}};
    Engine::Text::MenuTexts().iniTexts = Engine::Text::MenuTextIndex<std::string>(std::move(entries));
    std::vector<std::string> storage = {"karnwick", "--map", "200_PALACE"};
    std::vector<char*> argv;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    EXPECT_TRUE(ParseCommandLine(3, argv.data()));
    EXPECT_TRUE(App().startMap.present);
    // Index 0 is a real map here, so only the present flag tells a request from none.
    EXPECT_EQ(App().startMap.index, 0u);
    App().startMap = saved;
}

} // namespace
