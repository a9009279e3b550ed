/*
 * Checks how the settings file is created, read and saved, using a real file in a temporary folder
 * and a faked display. The fixture leaves the settings unloaded, so a test writes the file it
 * needs, calls LoadSettings, changes a value, calls SaveSettings and compares the bytes on disk
 * with the log lines. A save is skipped when nothing changed, written whole, or merged into the
 * existing text when that holds sections to keep. Settings, displays and log are process-wide
 * state, so SetUp and TearDown open and release them around each test.
 */
#include "core/config/Settings.h"

#include "core/Files.h"
#include "core/Log.h"
#include "core/config/FontSettings.h"
#include "core/config/GameSettings.h"
#include "multiplayer/GlobalServer.h"
#include "support/FakeDisplays.h"
#include "support/SettingsHooksGuard.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace Engine::Config;
using Karnwick::Testing::FakeDisplays;
using Karnwick::Testing::ReadFileBytes;
using Karnwick::Testing::ReadLog;
using Karnwick::Testing::SettingsHooksGuard;
using Karnwick::Testing::TempFolder;

namespace {

class SettingsFileTest : public ::testing::Test {
protected:
    // The log has to be open before the displays are enumerated, because that step writes lines
    // which the tests comparing the whole log must not see. LoadSettings is left to each test so
    // that it can put its own file in place first.
    void SetUp() override {
        ASSERT_TRUE(Engine::Log::Open());
        ASSERT_TRUE(InitializeVideoConfiguration());
        path = (folder / "settings.ini").string();
        Log(); // drop the display lines
    }
    void TearDown() override {
        ShutdownSettings();
        Engine::Log::Close();
    }
    // Returns the lines logged since the previous call. The log is closed so that its text can be
    // read from disk, then opened again for whatever the test does next; calling this twice in a
    // row gives an empty second result.
    std::string Log() {
        Engine::Log::Close();
        const std::string text = ReadLog();
        EXPECT_TRUE(Engine::Log::Open());
        return text;
    }
    std::string File() { return ReadFileBytes(folder / "settings.ini"); }
    // Formats the settings as they stand now, not a fixed default text. After a setter has run it
    // gives the bytes a whole-file save should produce, which is how the tests of changed settings
    // use it.
    std::string Defaults() { return FormatIniDocument(true, BuildSettingsDocument()); }

    SettingsHooksGuard hooks;
    TempFolder folder;
    FakeDisplays fake{{{1, "Main", {{1280, 720}, {1920, 1080}}, ModeSize{1920, 1080}}}};
    std::string path;
};

TEST_F(SettingsFileTest, MissingFileIsCreatedWithTheDefaults) {
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SettingsReady());
    const std::string file = File();
    EXPECT_EQ(file, Defaults());
    // A search with rfind that may only start at 0 is a prefix test, so these must be the very
    // first bytes. The display_id of 1 comes from the fake display.
    EXPECT_EQ(file.rfind("[video]\r\nrenderer = vulkan\r\ndisplay_id = 1\r\n", 0), 0u);
    EXPECT_NE(file.find("\r\n\r\n[sound]\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n\r\n[input]\r\n"), std::string::npos);
    EXPECT_NE(file.find("\r\n\r\n[game]\r\n"), std::string::npos);
    // Line ends separate lines and do not follow the last one, so a freshly written file stops
    // right after its last value.
    EXPECT_NE(file.substr(file.size() - 2), "\r\n");
    EXPECT_EQ(Log(), "[info] configuration: created default settings at '" + path + "'\n");
}

// Two steps fail in turn: the folder cannot be read as a file, and the defaults meant to replace
// it cannot be written over it. Only then does the load give up, leaving the folder as it was.
TEST_F(SettingsFileTest, FolderInThePlaceOfTheFileFailsStartUp) {
    std::filesystem::create_directory(folder / "settings.ini");
    EXPECT_FALSE(LoadSettings());
    EXPECT_FALSE(SettingsReady());
    EXPECT_EQ(Log(), "[error] configuration: failed to read '" + path + "'; replacing it with defaults\n" +
                         "[error] configuration: unable to save '" + path + "'\n");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.ini"));
}

// Nothing has been loaded, so a save here could only overwrite a user's file with values that
// never came from it. It returns false without touching the disk or the log.
TEST_F(SettingsFileTest, SaveDoesNothingBeforeLoad) {
    EXPECT_FALSE(SaveSettings());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
    EXPECT_EQ(Log(), "");
}

TEST_F(SettingsFileTest, UnchangedSaveWritesNothing) {
    // Upper case names, uneven spacing, bare line feeds and a comment are all things the formatter
    // would not reproduce, so finding the same bytes later proves that the save wrote nothing.
    const std::string odd = "[GAME]\n  Blood_Enabled=TRUE\n; mine\n[video]\ngamma=  90\n";
    folder.Write("settings.ini", odd);
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(CurrentSettings().video.gamma, 90);
    EXPECT_EQ(Log(), "[info] configuration: loaded settings from '" + path + "'\n");
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(File(), odd);
}

// A save with nothing changed skips the write only while the file is still there: a file removed since
// the load is written again, and a folder in its place is a failed save.
TEST_F(SettingsFileTest, UnchangedSaveChecksTheFileIsStillThere) {
    enum class After { Nothing, Removed, FolderInItsPlace };
    struct Case {
        const char* name;
        After after;
        bool saved;
        bool errorLogged;
    };
    const Case cases[] = {
        {"file removed after the load", After::Removed, true, false},
        {"folder in the file's place", After::FolderInItsPlace, false, true},
        {"file present and unchanged", After::Nothing, true, false},
    };
    // Two days back is far enough that any rewrite would show as a newer time, even on a file
    // system with coarse time stamps.
    const std::filesystem::file_time_type old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShutdownSettings();
        // The previous case may have left either a file or a folder under this name, and
        // remove_all takes both. The load that follows then creates the defaults anew.
        std::filesystem::remove_all(folder / "settings.ini");
        ASSERT_TRUE(LoadSettings());
        const std::string loaded = File();
        std::filesystem::last_write_time(folder / "settings.ini", old);
        // Both altered cases delete the file first, since a folder cannot be created while a file
        // holds its name.
        if (c.after != After::Nothing)
            std::filesystem::remove(folder / "settings.ini");
        if (c.after == After::FolderInItsPlace)
            std::filesystem::create_directory(folder / "settings.ini");
        Log(); // drop the load's lines
        EXPECT_EQ(SaveSettings(), c.saved);
        const std::string log = Log();
        if (c.errorLogged) {
            EXPECT_EQ(log, "[error] configuration: unable to save '" + path + "'\n");
            EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.ini"));
            // The remaining checks read the path as a file, which a folder cannot satisfy.
            continue;
        }
        EXPECT_EQ(log, "");
        EXPECT_EQ(File(), Defaults());
        EXPECT_EQ(File(), loaded);
        if (c.after == After::Nothing)
            EXPECT_EQ(std::filesystem::last_write_time(folder / "settings.ini"), old) << "not written again";
    }
}

TEST_F(SettingsFileTest, WithoutKeptSectionsAChangedSaveRewritesTheFileWhole) {
    // Neither the comment nor [other] counts as something to keep, so the next changed save drops
    // both. The gamma of 90 survives because it was loaded into the settings, not because its line
    // was preserved.
    folder.Write("settings.ini", "; comment\n[video]\ngamma=90\n[other]\nx=1\n");
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(File(), "; comment\n[video]\ngamma=90\n[other]\nx=1\n");
    SetBloodEnabled(false);
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(File(), Defaults());
    EXPECT_NE(File().find("blood_enabled = false"), std::string::npos);
    EXPECT_NE(File().find("gamma = 90"), std::string::npos);
    EXPECT_EQ(File().find("comment"), std::string::npos);
    // The next save with nothing changed writes nothing.
    folder.Write("settings.ini", "changed by hand");
    // The decision to skip compares the settings with what was last saved, not with the text on
    // disk, so a hand edit made after the load stays unread and unharmed.
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(File(), "changed by hand");
}

// A [multiplayer] section or a named font section switches the save from a whole rewrite to a
// merge. The merge keeps the byte order mark, comments and untouched lines, replaces changed
// values where they stand, adds missing keys to their section and puts missing sections in as
// well.
TEST_F(SettingsFileTest, KeptSectionsMakeTheSaveMergeInPlace) {
    const std::string original = "\xEF\xBB\xBF; my settings\r\n"
                                 "[video]\r\n"
                                 "gamma=90\r\n"
                                 "; video ends\r\n"
                                 "\r\n"
                                 "[multiplayer]\r\n"
                                 "global_server_address = relay.example\r\n"
                                 "\r\n"
                                 "[game]\r\n"
                                 "blood_enabled = true\r\n"
                                 "\r\n"
                                 "[Fonts.Menu]\r\n"
                                 "menu = a.ttf\r\n"
                                 "[fonts.]\r\n"
                                 "x = 1\r\n";
    folder.Write("settings.ini", original);
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Engine::Multiplayer::GlobalServerAddress(), "relay.example");
    ASSERT_NE(FindFontSettings("menu"), nullptr);
    SetBloodEnabled(false);
    ASSERT_TRUE(SaveSettings());
    const std::string file = File();
    // The line gamma=90 keeps its own spacing because its value did not change. The missing keys
    // follow it in the writer's order, starting with renderer.
    EXPECT_EQ(file.rfind("\xEF\xBB\xBF; my settings\r\n[video]\r\ngamma=90\r\nrenderer = vulkan\r\n", 0), 0u)
        << file;
    // The added keys go after the section's last key and before its closing comment, so "; video
    // ends" still ends the section. In [game] the existing line is changed in place and the new
    // keys come after it.
    EXPECT_NE(file.find("per_pixel_lighting_enabled = true\r\n; video ends\r\n\r\n[multiplayer]\r\n"
                        "global_server_address = relay.example\r\n\r\n[game]\r\nblood_enabled = false\r\n"
                        "hud_layout = pc\r\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("show_special_load_map = false\r\n\r\n[Fonts.Menu]\r\nmenu = a.ttf\r\n"),
              std::string::npos)
        << file;
    // A font header with nothing after the dot names no font, so it is not among the kept sections
    // and the merge removes it together with its key.
    EXPECT_EQ(file.find("[fonts.]"), std::string::npos) << file;
    EXPECT_NE(file.find("\r\n\r\n[sound]\r\nmusic_volume = 1\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[input]\r\nmouse_sensitivity = 0.44\r\n"), std::string::npos) << file;
    // What was saved reads back as the same settings.
    const Settings saved = CurrentSettings();
    // Clearing the settings first means the values compared below can only have come from the
    // file.
    CurrentSettings() = {};
    ShutdownSettings();
    // Shutting down emptied the display list. The video section is read against that list, both to
    // accept display_id and to find the size for borderless mode, so it has to be filled again
    // before the load.
    ASSERT_TRUE(EnumerateDisplays());
    ASSERT_TRUE(LoadSettings());
    EXPECT_FALSE(CurrentSettings().game.bloodEnabled);
    EXPECT_EQ(CurrentSettings().video, saved.video);
}

// A failed save must not mark the change as stored. If it did, the second call would see nothing
// to write and the new value would be lost.
TEST_F(SettingsFileTest, FailedSaveIsReportedAndRetried) {
    folder.Write("settings.ini", "[video]\r\ngamma = 90\r\n");
    ASSERT_TRUE(LoadSettings());
    Log();
    SetBloodEnabled(false);
    std::filesystem::remove(folder / "settings.ini");
    std::filesystem::create_directory(folder / "settings.ini");
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(Log(), "[error] configuration: unable to save '" + path + "'\n");
    std::filesystem::remove(folder / "settings.ini");
    EXPECT_TRUE(SaveSettings());
    EXPECT_NE(File().find("blood_enabled = false"), std::string::npos);
    EXPECT_EQ(Log(), "");
}

TEST_F(SettingsFileTest, FailedMergeLeavesTheFileWholeAndIsRetried) {
    // The last line has no line end on purpose: the merge has to add one before it can append
    // further keys to [game].
    const std::string original = "[multiplayer]\r\nglobal_server_port = 80\r\n[game]\r\nblood_enabled = true";
    folder.Write("settings.ini", original);
    ASSERT_TRUE(LoadSettings());
    Log();
    EXPECT_EQ(Engine::Multiplayer::GlobalServerPort(), 80);
    SetBloodEnabled(false);
    // Every temporary name the replacing write could take is occupied.
    const std::int64_t time = 42;
    // Fixing the time and starting the counter at 0 makes the temporary names predictable, so the
    // loop can occupy the first 128 of them in advance.
    Engine::Files::SetTemporaryNameSourceForTesting(time, 0);
    for (std::uint64_t n = 0; n < 128; ++n)
        folder.Write(Engine::Files::TemporaryName(folder / "settings.ini", time, n).filename().string(), "x");
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(Log(), "[error] configuration: unable to save '" + path + "'\n");
    // The merged text goes to a temporary file before it replaces the real one, so failing at that
    // stage leaves the original bytes whole.
    EXPECT_EQ(File(), original);
    // Dropping the fixed time and moving the counter to 1000 leads away from the occupied names,
    // and the pending change can be written.
    Engine::Files::SetTemporaryNameSourceForTesting(std::nullopt, 1000);
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(
        File().rfind("[multiplayer]\r\nglobal_server_port = 80\r\n[game]\r\nblood_enabled = false\r\n", 0),
        0u);
}

// An empty file is a valid file without keys, so it is not replaced on load. It holds no sections
// to keep either, which is why the first real change writes it whole.
TEST_F(SettingsFileTest, EmptyFileLoadsDefaultsAndStaysUntilAChange) {
    folder.Write("settings.ini", "");
    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(File(), "");
    CurrentSettings().sound.voicePack = "Pack";
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(File(), Defaults());
}

TEST_F(SettingsFileTest, RelayServerPort) {
    // Only plain digits from 1 to 65535 are taken; anything else gives 27032. "65535" is the
    // largest port accepted, while "65536" is one too many, and signs, spaces or trailing letters
    // spoil the whole text instead of being cut off.
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"0", 27032}, {"65536", 27032}, {"+80", 27032}, {" 80x", 27032}, {"-1", 27032},
        {"12a", 27032}, {"", 27032},  {"65535", 65535}, {"1", 1}};
    for (const auto& [text, port] : cases) {
        Engine::Config::IniSection section;
        section.GetOrCreate("global_server_port") = text;
        // An empty address counts as no address and gives the default one.
        section.GetOrCreate("global_server_address") = "";
        Engine::Multiplayer::LoadGlobalServerSettings(section);
        EXPECT_EQ(Engine::Multiplayer::GlobalServerPort(), port) << text;
        EXPECT_EQ(Engine::Multiplayer::GlobalServerAddress(),
                  Engine::Multiplayer::DefaultGlobalServerAddress);
    }
}

TEST_F(SettingsFileTest, InitializeAndShutdown) {
    // SetUp has already enumerated the displays, so they are released first to let
    // InitializeSettings start from nothing.
    ShutdownSettings();
    EXPECT_TRUE(Displays().empty());
    // The menu texts come first: without them the settings are not read.
    EXPECT_FALSE(InitializeSettings());
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
    EXPECT_NE(Log().find("[error] Failed to open " + (folder / "VURData.bf").string() + "\n"),
              std::string::npos);
    Karnwick::Testing::VurDataWriter archive;
    // One menu text is enough to tell loaded texts from released ones: it reads "Left" while the
    // settings are up and "!MISSING!" after the shutdown.
    archive.Ini("[General]\nLanguage=English\n[Keys]\nIOD_1_0=Left\n");
    archive.Write(folder.Path());

    ASSERT_TRUE(InitializeSettings());
    EXPECT_TRUE(SettingsReady());
    EXPECT_FALSE(Displays().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "settings.ini"));
    EXPECT_EQ(Engine::Input::Services::MenuText("Keys", "IOD_1_0"), "Left");
    ShutdownSettings();
    EXPECT_FALSE(SettingsReady());
    EXPECT_TRUE(Displays().empty());
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(Engine::Input::Services::MenuText("Keys", "IOD_1_0"), "!MISSING!")
        << "released with the settings";

    // The archive and the settings file are both in place by now, so the display side is the only
    // thing left that can make this fail.
    fake.videoInitialized = false;
    EXPECT_FALSE(InitializeSettings());
}

} // namespace
