/*
 * Checks the order of start-up and teardown and how each kind of failure ends the program. The
 * engine notes its steps by name in the call trace; the fixture records them, and the tests split
 * the record at "teardown menus" into a start-up part and a teardown part. Tests of a successful
 * start call Startup and Teardown themselves, while the failure tests call Main, which runs both
 * and returns 1. A failure is brought about by the contents of the game folder, a bad option, a
 * window already in place or an observer that throws. The log is read after the run for the
 * messages.
 */
#include "app/Startup.h"

#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"

#include "core/AppState.h"
#include "core/CallTrace.h"
#include "core/Random.h"
#include "app/Main.h"
#include "app/SpineTestSupport.h"
#include "core/config/SettingsHooks.h"
#include "navigation/ScriptMachineAccess.h"
#include "support/AudioSessionKit.h"
#include "support/BigArchiveFixture.h"
#include "support/LogLines.h"
#include "support/MenuArchiveFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/VurDataWriter.h"
#include "support/GameConfigScope.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace Engine::Core;
using Karnwick::Testing::TraceRecorder;

// Records the call trace and throws something that is not a standard exception the first time the
// named call is noted.
class ThrowingTrace {
public:
    // Takes the trace over from the fixture's TraceRecorder. The destructor clears the observer
    // and does not give it back, so a test using this class must read the calls here and not in
    // the fixture's trace.
    explicit ThrowingTrace(std::string at) : at_(std::move(at)) { CallTrace::SetObserver(&Record, this); }
    ~ThrowingTrace() { CallTrace::SetObserver(nullptr, nullptr); }
    // The trace holds this object's address: a copy would record nothing, and its destructor would
    // stop the recording of the original.
    ThrowingTrace(const ThrowingTrace&) = delete;
    ThrowingTrace& operator=(const ThrowingTrace&) = delete;

    std::vector<std::string> calls;

private:
    static void Record(void* self, const char* name) {
        auto* trace = static_cast<ThrowingTrace*>(self);
        // Kept before the throw, so the list also holds the step at which the run was cut off.
        trace->calls.emplace_back(name);
        if (!trace->thrown_ && trace->at_ == name) {
            // Set before throwing, or the same name noted again later would throw a second time.
            trace->thrown_ = true;
            // An int does not derive from std::exception, so a handler for that type lets it pass
            // and it takes a catch (...) to stop it; the log then says "unknown exception".
            throw 42;
        }
    }

    std::string at_;
    bool thrown_ = false;
};

// Members are built in the order written and destroyed in reverse: trace starts recording after
// the shell is reset and the folder exists, and stops before either is taken down.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { Karnwick::Testing::ResetShell(); }
    Karnwick::Testing::GameConfigScope gameConfig;

    // A main archive of the second game with its menu resource pack, and the data archive start-up reads
    // its menu texts from.
    void WriteVorthaneArchive() {
        Karnwick::Testing::MainArchiveWriter archive;
        Karnwick::Testing::AddMinimalMenuPacks(archive);
        // The 1 is the game's number, which CurrentGame() returns after start-up; the sound
        // archives are written for the same number.
        archive.Write(folder.Path(), 1);
        Karnwick::Testing::WriteMinimalVurData(folder.Path());
        Karnwick::Testing::WriteMinimalSoundArchives(folder.Path(), 1);
    }

    // The calls from the first teardown step on.
    std::vector<std::string> TeardownCalls() const {
        const auto first = std::find(trace.calls.begin(), trace.calls.end(), "teardown menus");
        return {first, trace.calls.end()};
    }
    // The calls before the first teardown step, or the whole trace when no teardown ran. The last
    // element names the step start-up had reached when it ended.
    std::vector<std::string> StartupCalls() const {
        const auto first = std::find(trace.calls.begin(), trace.calls.end(), "teardown menus");
        return {trace.calls.begin(), first};
    }

    static bool Has(const std::vector<std::string>& calls, const std::string& name) {
        return std::find(calls.begin(), calls.end(), name) != calls.end();
    }

    Karnwick::Testing::ShellState shell;
    // The dummy driver creates windows without a display, so the tests need no screen.
    Karnwick::Testing::ScopedEnvironment driver{"SDL_VIDEODRIVER", "dummy"};
    Karnwick::Testing::TempFolder folder;
    TraceRecorder trace;
    char program[9] = "karnwick";
    char* argv[2] = {program, nullptr};
};

TEST_F(StartupTest, StartsEveryServiceInOrderAndTearsThemDownInOrder) {
    WriteVorthaneArchive();
    ASSERT_TRUE(Startup(1, argv));
    EXPECT_EQ(CurrentGame(), 1);
    EXPECT_TRUE(Engine::Audio::Session::HasScheduler()) << "the audio session is built";
    EXPECT_NE(Engine::Audio::Requests::Scheduler::Current(), nullptr);
    EXPECT_NE(App().mainWindow, nullptr);
    EXPECT_NE(MenuLoaderReference(), nullptr);
    // The settings reach the renderer and the world through the hooks start-up installs.
    EXPECT_NE(Engine::Config::Hooks().rendererReady, nullptr);
    EXPECT_NE(Engine::Config::Hooks().rebuildTextVisuals, nullptr);
    // The navigation natives reach the script machine through the services the engine core installs.
    EXPECT_NE(Engine::Navigation::ScriptMachine::InstalledServices().takeTopItem, nullptr);
    // Start-up must leave the generator where a seed of 1 gets after 18175 steps, worked out here
    // apart from the engine's code. The first step gives 1 * 214013 + 2531011 = 2745024; later
    // products wrap at 32 bits, as x is unsigned. One number more or fewer drawn during start-up
    // changes the result.
    EXPECT_EQ(RandomState(), [] {
        std::uint32_t x = 1;
        for (int i = 0; i < 18175; ++i)
            x = x * 214013u + 2531011u;
        return x;
    }());
    Teardown();
    EXPECT_FALSE(Engine::Audio::Session::HasScheduler());
    EXPECT_EQ(Engine::Audio::Requests::Scheduler::Current(), nullptr);
    // The hooks are process-wide, so one left installed could still be called after the service it
    // reaches is gone.
    EXPECT_EQ(Engine::Config::Hooks().rendererReady, nullptr);
    EXPECT_EQ(Engine::Config::Hooks().rebuildTextVisuals, nullptr);
    EXPECT_EQ(Engine::Navigation::ScriptMachine::InstalledServices().takeTopItem, nullptr);

    const std::vector<std::string> expectedStartup = {"open log",
                                                      "detect game",
                                                      "inspect chariot races",
                                                      "inspect multiplayer maps",
                                                      "initialize SDL",
                                                      "initialize settings",
                                                      "parse command line",
                                                      "mount main archive",
                                                      "text language",
                                                      "read level list",
                                                      "discover profiles",
                                                      "create main window",
                                                      "seed random",
                                                      "create texture store",
                                                      "start renderer",
                                                      "start audio services",
                                                      "initialize game audio",
                                                      "initialize input",
                                                      "load subtitles",
                                                      "reset menus",
                                                      "create menu loader",
                                                      "check menu resources"};
    // The whole sequence is compared, so a step that is added, dropped or moved fails the test and
    // needs a change to the list.
    EXPECT_EQ(StartupCalls(), expectedStartup);

    // The order goes largely against that of start-up, so that a service goes before what it rests
    // on: the renderer before the texture store, both before the window, and SDL after it. The log
    // closes last and can take messages from the steps before it.
    const std::vector<std::string> expectedTeardown = {"teardown menus",
                                                       "teardown multiplayer",
                                                       "teardown texts and fonts",
                                                       "teardown menu resources",
                                                       "teardown subtitles",
                                                       "teardown debug camera",
                                                       "teardown input",
                                                       "teardown world session",
                                                       "teardown game sound",
                                                       "teardown audio session",
                                                       "teardown wind state",
                                                       "teardown scratch pool",
                                                       "teardown audio services",
                                                       "teardown renderer",
                                                       "teardown texture store",
                                                       "teardown window",
                                                       "teardown profiles",
                                                       "teardown main archive",
                                                       "teardown SDL",
                                                       "close log"};
    EXPECT_EQ(TeardownCalls(), expectedTeardown);

    EXPECT_EQ(App().mainWindow, nullptr);
    EXPECT_EQ(MenuLoader(), nullptr);
    EXPECT_FALSE(App().engineCoreReady);
    const std::string log = Karnwick::Testing::ReadLog();
    // With position 0, rfind tries only the start of the text, so the log has to begin with the
    // game's name.
    EXPECT_EQ(log.rfind("[info] Game: Vorthane\n", 0), 0u) << log;
    EXPECT_NE(log.find("[info] engine core initialized\n"), std::string::npos) << log;
    // SDL's dummy driver has no Vulkan: the renderer starts Direct3D 9 after Vulkan's error lines.
    std::string rest = log;
    EXPECT_TRUE(Karnwick::Testing::RemoveLogLines(
        rest, "[error] renderer: switch failed: Vulkan initialization failed; returning to Direct3D 9"))
        << log;
    // Both removals must find their lines, so the expected errors have to be there; an "[error]"
    // still in rest afterwards is one nobody expected. The full log is kept for the failure
    // message.
    EXPECT_TRUE(Karnwick::Testing::RemoveLogLines(rest, "[error] Vulkan: ")) << log;
    EXPECT_EQ(rest.find("[error]"), std::string::npos) << log;
}

TEST_F(StartupTest, AnEmptyFolderFailsDetectionAndTearsDownOnlyWhatExists) {
    EXPECT_EQ(Main(1, argv), 1);
    EXPECT_EQ(StartupCalls(), (std::vector<std::string>{"open log", "detect game"}));
    const std::vector<std::string> teardown = TeardownCalls();
    // These steps belong to services that had not started yet; the teardown leaves them out.
    for (const char* absent : {"teardown world session", "teardown scratch pool", "teardown audio services",
                               "teardown renderer", "teardown texture store", "teardown window"})
        EXPECT_FALSE(Has(teardown, absent)) << absent;
    EXPECT_EQ(teardown.back(), "close log");
    const std::string log = Karnwick::Testing::ReadLog();
    // Compared as a whole: this one line is all the log may hold, without even an "[info]" line,
    // as no game was found.
    EXPECT_EQ(log,
              "[error] Engine initialization failed: Cannot detect the game: expected vur3.bf or a readable "
              "tovrin.bf in " +
                  folder.Path().string() + "/\n");
}

TEST_F(StartupTest, AFailureAtTheWindowStillRunsTheWholeTeardown) {
    WriteVorthaneArchive();
    // A window that exists already makes the main window's creation fail.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    // Stored as the program's own window, so the teardown destroys it as well: "teardown window"
    // must be noted, and the pointer is null at the end.
    App().mainWindow = SDL_CreateWindow("in the way", 0, 0, 64, 64, 0);
    ASSERT_NE(App().mainWindow, nullptr);

    EXPECT_EQ(Main(1, argv), 1);
    EXPECT_EQ(StartupCalls().back(), "create main window");
    const std::vector<std::string> teardown = TeardownCalls();
    for (const char* absent : {"teardown world session", "teardown scratch pool", "teardown audio services",
                               "teardown renderer", "teardown texture store"})
        EXPECT_FALSE(Has(teardown, absent)) << absent;
    for (const char* present : {"teardown window", "teardown main archive", "teardown SDL", "close log"})
        EXPECT_TRUE(Has(teardown, present)) << present;
    EXPECT_EQ(App().mainWindow, nullptr);
}

// Without the game folder's sound archives the audio session cannot be built: start-up ends there and the
// teardown takes down the audio side it made.
TEST_F(StartupTest, AGameFolderWithoutSoundArchivesEndsStartUpAtTheGameAudio) {
    WriteVorthaneArchive();
    std::filesystem::remove_all(folder.Path() / "Sound");
    EXPECT_EQ(Main(1, argv), 1);
    // The step is noted although it fails, so the last start-up call tells where the run ended.
    EXPECT_EQ(StartupCalls().back(), "initialize game audio");
    const std::vector<std::string> teardown = TeardownCalls();
    for (const char* present : {"teardown audio session", "teardown wind state", "teardown audio services"})
        EXPECT_TRUE(Has(teardown, present)) << present;
    EXPECT_FALSE(Has(teardown, "teardown game sound")) << "the game sound state was not made";
    EXPECT_FALSE(Engine::Audio::Session::HasScheduler());
    EXPECT_EQ(Engine::Audio::Requests::Scheduler::Current(), nullptr);
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(
        log.find("[error] Audio project initialization failed: Cannot open audio FAT/BIG or FAT exceeds "
                 "the metadata limit\n"),
        std::string::npos)
        << log;
}

TEST_F(StartupTest, ABadCommandLineEndsStartUpWithExitCode1) {
    WriteVorthaneArchive();
    // Five characters and the closing null. The map name the option needs is left out: only the
    // null pointer follows it in arguments.
    char option[6] = "--map";
    char* arguments[3] = {program, option, nullptr};
    EXPECT_EQ(Main(2, arguments), 1);
    EXPECT_EQ(StartupCalls().back(), "parse command line");
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("[error] --map requires a Special Load Map name"), std::string::npos) << log;
    EXPECT_EQ(log.find("Engine initialization failed"), std::string::npos);
}

TEST_F(StartupTest, DetectionErrorsReachTheLog) {
    struct Case {
        std::vector<std::uint8_t> archive;
        const char* message;
    };
    // Each archive gets one check further. The first has 7 bytes, one short of a header of four
    // magic bytes and a four-byte version; the second has all 8 and the valid version 38, but a U
    // in place of the I; the third has version 39, one above the accepted range.
    const Case cases[] = {
        {{'B', 'I', 'G', 0, 38, 0, 0}, "Cannot detect the game: tovrin.bf has an incomplete BIG header."},
        {{'B', 'U', 'G', 0, 38, 0, 0, 0}, "Cannot detect the game: tovrin.bf is not a BIG archive."},
        {Karnwick::Testing::MinimalBigHeader(39),
         "Cannot detect the game: unsupported tovrin.bf version 39 (expected 37 or 38)."},
    };
    for (const Case& c : cases) {
        folder.Write("tovrin.bf", c.archive);
        Karnwick::Testing::ResetShell();
        EXPECT_EQ(Main(1, argv), 1);
        // Equality with a single line also shows that each run begins a new log, since a line kept
        // from the round before would fail it.
        EXPECT_EQ(Karnwick::Testing::ReadLog(),
                  std::string("[error] Engine initialization failed: ") + c.message + "\n");
    }
}

// Whatever is thrown, also what is not a standard exception, ends start-up or the main loop with a
// line in the log and exit code 1, and the teardown takes down everything that had started by then,
// including a service that had started just before start-up was cut off.
TEST_F(StartupTest, ANonStandardExceptionIsLoggedAndEverythingStartedIsTakenDown) {
    struct Case {
        const char* throwAt;
        const char* logLine;
        // The two lists need not be complete: a step named in neither is not checked.
        std::vector<std::string> tornDown;
        std::vector<std::string> untouched;
    };
    // These steps are noted when their service already exists, so a throw at "create texture
    // store" must still lead to "teardown texture store". In the last case start-up has finished:
    // "media tick" comes from the main loop, hence "execution failed" in the message instead of
    // "initialization failed".
    const Case cases[] = {
        {"create texture store",
         "[error] Engine initialization failed: unknown exception\n",
         {"teardown texture store", "teardown window", "teardown main archive", "teardown SDL"},
         {"teardown renderer", "teardown audio services", "teardown world session"}},
        {"start renderer",
         "[error] Engine initialization failed: unknown exception\n",
         {"teardown renderer", "teardown texture store", "teardown window"},
         {"teardown audio services", "teardown world session"}},
        {"initialize game audio",
         "[error] Engine initialization failed: unknown exception\n",
         {"teardown world session", "teardown game sound", "teardown audio session", "teardown wind state",
          "teardown scratch pool", "teardown audio services", "teardown renderer"},
         {}},
        {"media tick",
         "[error] Engine execution failed: unknown exception\n",
         {"teardown world session", "teardown game sound", "teardown audio session", "teardown wind state",
          "teardown audio services", "teardown renderer", "teardown window"},
         {}},
    };
    WriteVorthaneArchive();
    for (const Case& c : cases) {
        Karnwick::Testing::ResetShell();
        // Made anew in each round, so that it can throw again and its list holds the calls of this
        // run alone.
        ThrowingTrace throwing(c.throwAt);
        EXPECT_EQ(Main(1, argv), 1) << c.throwAt;
        const auto first = std::find(throwing.calls.begin(), throwing.calls.end(), "teardown menus");
        const std::vector<std::string> teardown(first, throwing.calls.end());
        for (const std::string& step : c.tornDown)
            EXPECT_TRUE(Has(teardown, step)) << c.throwAt << ": " << step;
        for (const std::string& step : c.untouched)
            EXPECT_FALSE(Has(teardown, step)) << c.throwAt << ": " << step;
        // back() needs at least one element, so an empty list has to end the test here; the EXPECT
        // checks above would let it go on.
        ASSERT_FALSE(teardown.empty()) << c.throwAt;
        EXPECT_EQ(teardown.back(), "close log") << c.throwAt;
        const std::string log = Karnwick::Testing::ReadLog();
        EXPECT_NE(log.find(c.logLine), std::string::npos) << c.throwAt << "\n" << log;
        // The trace shows only that teardown steps ran; the flags show that the services are also
        // marked as gone. One flag still set is enough to fail.
        EXPECT_FALSE(App().rendererStarted || App().audioServicesRunning || App().engineCoreReady ||
                     App().gameSoundReady || App().audioSessionReady || App().windStateReady)
            << c.throwAt;
    }
}

// Without menu resources and without a language pack to fall back from, start-up ends.
TEST_F(StartupTest, MissingMenuResourcesEndStartUp) {
    // Version 38 passes detection, but the archive is a bare header without menu packs. The data
    // and sound archives are there, so start-up gets as far as the menu resources.
    folder.Write("tovrin.bf", Karnwick::Testing::MinimalBigHeader(38));
    Karnwick::Testing::WriteMinimalVurData(folder.Path());
    Karnwick::Testing::WriteMinimalSoundArchives(folder.Path(), 1);
    EXPECT_EQ(Main(1, argv), 1);
    const std::string log = Karnwick::Testing::ReadLog();
    EXPECT_NE(log.find("[error] ui: menu resource pack is unavailable"), std::string::npos) << log;
    // No language pack is in use, so there is nothing to fall back from and the line announcing a
    // fallback must not appear.
    EXPECT_EQ(log.find("ui: the language pack"), std::string::npos) << log;
    EXPECT_EQ(MenuLoader(), nullptr);
}

TEST_F(StartupTest, TheFirstGameIsDetectedFromVersion37) {
    folder.Write("tovrin.bf", Karnwick::Testing::MinimalBigHeader(37));
    // The main archive is again a bare header, yet start-up succeeds: this data archive takes the
    // place of the minimal one used for the second game.
    Karnwick::Testing::WriteMenuVurData(folder.Path());
    Karnwick::Testing::WriteMinimalSoundArchives(folder.Path(), 0);
    ASSERT_TRUE(Startup(1, argv));
    EXPECT_EQ(CurrentGame(), 0);
    Teardown();
    // The 29 characters are the 27 of the first line's text, its line break and the "[" of the
    // next line, so the name must end the line and more log must follow.
    EXPECT_EQ(Karnwick::Testing::ReadLog().substr(0, 29), "[info] Game: The Hollowmere\n[");
}

} // namespace
