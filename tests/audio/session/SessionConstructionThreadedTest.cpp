// Building the audio session over a game folder: its failures with their messages, the language packs'
// archives, the voice packs and the file set they choose, and the project found first.
#include "audio/session/Session.h"
#include "core/config/Settings.h"
#include "support/AudioAssetKit.h"
#include "support/AudioSessionKit.h"
#include "support/StreamReaderKit.h"
#include "support/TempFolder.h"
#include "text/TextLanguages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

// Builds game folders on disk, starts a session over them and checks the outcome: the error text,
// the project that was picked, the voice packs listed and the voice banks loaded. A kit is first
// told what to contain, then writes its folder, then starts the session; tests that damage files
// do so between the last two steps, while others let Initialize take them through. Settings, text
// languages and wait limits are process-wide, so they are set before the session reads them. These
// four bytes are filler for files whose content is never decoded successfully.
const std::vector<std::uint8_t> Bytes{1, 2, 3, 4};

// The text-language list and its indices as start-up leaves them, put back at the end.
class TextLanguagesScope {
public:
    // Takes copies, because the accessors hand out references to the shared values that the test
    // then overwrites.
    TextLanguagesScope()
        : languages_(Engine::Text::TextLanguages()), installed_(Engine::Text::InstalledTextLanguageIndex()),
          current_(Engine::Text::CurrentTextLanguageIndex()) {}
    // Runs at the end of each loop pass. The scope is declared before the kit, so the session is
    // gone by the time the list and indices are put back.
    ~TextLanguagesScope() {
        Engine::Text::TextLanguages() = languages_;
        Engine::Text::InstalledTextLanguageIndex() = installed_;
        Engine::Text::CurrentTextLanguageIndex() = current_;
    }

private:
    std::vector<Engine::Text::TextLanguage> languages_;
    std::size_t installed_;
    std::size_t current_;
};

// Each case breaks one thing and expects its exact message. The order of steps matters: prepare
// changes what the kit will write, while damage needs the files to exist already.
TEST(AudioSessionThreaded, FailuresLeaveAnUnusableSessionWithTheirMessage) {
    const struct {
        const char* what;
        int game;
        std::function<void(AudioSessionKit&)> prepare;            // before the folder is written
        std::function<void(const std::filesystem::path&)> damage; // after
        std::string message;
    } cases[] = {
        {"no SoundLocal index",
         1,
         {},
         [](const auto& folder) { std::filesystem::remove(folder / "Sound/SoundLocal.FAT"); },
         "Cannot open audio FAT/BIG or FAT exceeds the metadata limit"},
        {"a damaged Sound index",
         1,
         {},
         [](const auto& folder) { WriteFixtureFile(folder / "Sound/Sound.FAT", "abc"); },
         "Truncated audio FAT record"},
        {"no project",
         1,
         [](AudioSessionKit& kit) { kit.writeProject = false; },
         {},
         "Audio project sound/gamesnd.sp0 is missing"},
        {"a project that does not decode",
         1,
         [](AudioSessionKit& kit) {
             // Stops the kit from writing its own valid project, leaving the four filler bytes as
             // the one found at that path.
             kit.writeProject = false;
             kit.Folder().Sound("sound/gamesnd.sp0", Bytes);
         },
         {},
         "Cannot decode audio project sound/gamesnd.sp0"},
        {"another game's project",
         2,
         [](AudioSessionKit& kit) {
             // The project is well formed but written for game 1 while the kit runs game 2, so it
             // passes decoding and fails at the later format check.
             kit.writeProject = false;
             kit.Folder().Sound("sound/gamesnd.sp0", AudioProjectWriter(1).Build());
         },
         {},
         "Audio project format does not match the selected game"},
    };
    // An empty std::function tests false, so a case without a prepare or damage step skips it;
    // calling it would throw std::bad_function_call.
    for (const auto& c : cases) {
        AudioSessionKit kit(c.game);
        if (c.prepare)
            c.prepare(kit);
        kit.WriteFolder();
        if (c.damage)
            c.damage(kit.Path());
        EXPECT_FALSE(kit.Start()) << c.what;
        EXPECT_EQ(kit.Error(), c.message) << c.what;
        EXPECT_FALSE(Session::HasScheduler()) << c.what;
        // After a failed start, a play request must still return, with -1 in place of a sound id.
        EXPECT_EQ(Session::PlayEventAt(nullptr, 2, 1, true), -1) << c.what;
    }
}

// Calls Session::Initialize directly while the kit's session is live. The refusal must come before
// anything is replaced, which the scheduler check afterwards confirms.
TEST(AudioSessionThreaded, ASecondInitializeIsRefusedAndTheFirstSessionStays) {
    AudioSessionKit kit(0);
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    std::string error;
    EXPECT_FALSE(Session::Initialize(error));
    EXPECT_EQ(error, "Audio game session is already initialized");
    EXPECT_TRUE(Session::HasScheduler());
}

// Both projects have the same path but different set names, so the names show which was read. The
// result holds "loose" alone: the two are not merged.
TEST(AudioSessionThreaded, ALooseProjectWinsOverTheArchivedOne) {
    AudioSessionKit kit(1);
    kit.Project().BankSet("archived", {"a"});
    kit.Folder().Loose("sound/gamesnd.sp0", AudioProjectWriter(1).BankSet("loose", {"b"}).Build());
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    EXPECT_EQ(Session::BankSetNames(), std::vector<std::string>{"loose"});
}

// Covers how packs are named, ordered and skipped. The two passes differ in the installed language
// index: at 1, which is French's entry, the game's own French pack is shown as "Francais", and at
// 0 as "French". The French folder of the Extra pack stays "Extra French" in both.
TEST(AudioSessionThreaded, LanguagePacksBecomeVoicePacksAndBrokenOnesAreSkipped) {
    const struct {
        int ownOrdinal;
        std::string frenchName;
    } cases[] = {{1, "Francais"}, {0, "French"}};
    for (const auto& c : cases) {
        TextLanguagesScope languages;
        Engine::Text::TextLanguages() = {{"English", "English", 0, {}, {}, {}, {}},
                                         {"French", "Francais", 1, {}, {}, {}, {}}};
        Engine::Text::InstalledTextLanguageIndex() = c.ownOrdinal;
        AudioSessionKit kit(1);
        // French is added before English, yet English is expected first. The music file must
        // produce no pack, and the path with backslashes and a capital S must still count as the
        // french folder.
        kit.Folder()
            .SoundLocal("sound/french/voices.sb0", Bytes)
            .SoundLocal("sound/english/voices.sb0", Bytes)
            .SoundLocal("music/loose.bin", Bytes)
            .LanguagePack("Extra", "sound/english/voices.sb0", Bytes)
            .LanguagePack("Extra", "Sound\\French\\voices.sb0", Bytes)
            .LanguagePack("Solo", "sound/english/voices.sb0", Bytes)
            .LanguagePack("Broken", "sound/german/voices.sb0", Bytes)
            .LanguagePack("NoBig", "sound/german/voices.sb0", Bytes);
        kit.WriteFolder();
        // Done after WriteFolder, which would otherwise write an intact index. Three bytes are too
        // few for an index, so this pack is skipped with a warning.
        WriteFixtureFile(kit.Path() / "Languages/Broken/Sound/SoundLocal.FAT", "abc");
        // With its archive gone the pack is also left out, but silently, as the log check at the
        // end shows.
        std::filesystem::remove(kit.Path() / "Languages/NoBig/Sound/SoundLocal.BIG");
        ASSERT_TRUE(kit.Start()) << kit.Error();

        std::vector<std::string> seen;
        for (const Session::VoicePack& pack : Session::VoicePacks())
            seen.push_back(pack.id + " = " + pack.displayName + " (" + pack.folder + ")");
        // The game's own folder comes first, then the packs. Ids are lower case. Extra has two
        // languages, so its names include the language; Solo has one and is shown by the pack name
        // alone.
        EXPECT_EQ(seen, (std::vector<std::string>{"soundlocal/english = English (english)",
                                                  "soundlocal/french = " + c.frenchName + " (french)",
                                                  "extra/english = Extra English (english)",
                                                  "extra/french = Extra French (french)",
                                                  "solo/english = Solo (english)"}));
        // An empty packFolder marks the game's own voices. Index 2 is the first entry that comes
        // from a language pack.
        EXPECT_TRUE(Session::VoicePacks()[0].packFolder.empty());
        EXPECT_EQ(Session::VoicePacks()[2].packFolder.filename(), "Extra");
        const std::string log = kit.TakeLog();
        EXPECT_NE(log.find("[warn] Audio: language pack Broken skipped: Truncated audio FAT record\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("NoBig"), std::string::npos) << log;
    }
}

// Each game folder and pack holds a French voice bank of its own event: the selected pack's wins.
TEST(AudioSessionThreaded, TheSelectedVoicePackChoosesTheVoiceBanks) {
    // Each voice bank has the same file name but a different event, so KnowsEvent reveals which
    // folder the loaded bank came from.
    constexpr std::uint32_t GameFolderVoice = 0x301, PackVoice = 0x302;
    AudioSessionKit kit(1);
    kit.Project().Localised(true).BankSet("voices", {"voices"});
    kit.Folder()
        .SoundLocal("sound/english/voices.sb0", ToneBank(1, 0x300).Build().bytes)
        .SoundLocal("sound/french/voices.sb0", ToneBank(1, GameFolderVoice).Build().bytes)
        .LanguagePack("Extra", "sound/french/voices.sb0", ToneBank(1, PackVoice).Build().bytes);
    // Set before Initialize, which picks the pack while starting. The id is matched without regard
    // to case: this finds soundlocal/french, at index 1 after soundlocal/english.
    Engine::Config::CurrentSettings().sound.voicePack = "SoundLocal/French";
    ASSERT_TRUE(kit.Initialize()) << kit.Error();
    EXPECT_EQ(Session::SelectedVoicePack(), 1u);
    EXPECT_EQ(Session::VoiceFolder(), "french");
    ASSERT_TRUE(kit.LoadBankSets({"voices"}));
    EXPECT_TRUE(Session::KnowsEvent(GameFolderVoice));
    EXPECT_FALSE(Session::KnowsEvent(PackVoice));

    // Extra holds French alone, so its single entry follows the game's two at index 2. The folder
    // name is french for both packs, so the change of events proves that the pack itself was
    // switched.
    Engine::Config::CurrentSettings().sound.voicePack = "extra/FRENCH";
    Session::ReloadVoicePack();
    EXPECT_EQ(Session::SelectedVoicePack(), 2u);
    // The reload has to settle before the events are checked; until then the old bank may still be
    // the one that answers.
    ASSERT_TRUE(kit.SettleBanks());
    EXPECT_TRUE(Session::KnowsEvent(PackVoice));
    EXPECT_FALSE(Session::KnowsEvent(GameFolderVoice));

    // An unknown pack falls back to the text language's folder ("ENGLISH" by default).
    Engine::Config::CurrentSettings().sound.voicePack = "nowhere/else";
    Session::ReloadVoicePack();
    EXPECT_EQ(Session::VoiceFolder(), "english");
    ASSERT_TRUE(kit.SettleBanks());
    // Event 0x300 is in the English bank alone, so the fallback reached the banks and not just the
    // folder name.
    EXPECT_TRUE(Session::KnowsEvent(0x300));
}

// The stream reader is held on a blocking read: the project read waits behind it, warns while it waits
// and gives up at the limit.
TEST(AudioSessionThreaded, TheProjectReadGivesUpAtTheWaitLimit) {
    const Session::WaitLimits saved = Session::Waits();
    Session::Waits() = {0.3, 0.1};
    {
        AudioSessionKit kit(1);
        kit.WriteFolder();
        // Brings up the audio services without a session, so the blocking read can be queued ahead
        // of the project read that Initialize makes.
        kit.Services();
        BlockingAudioFile blocker(kit.Path(), 4);
        const auto held = Engine::Audio::Streaming::QueueRead(blocker.File(), 0, 4);
        std::string error;
        EXPECT_FALSE(Session::Initialize(error));
        // Running out of time gives the same message as a project that does not decode; the
        // waiting warning in the log is what tells the two apart.
        EXPECT_EQ(error, "Cannot decode audio project sound/gamesnd.sp0");
        // Comes after Initialize has returned, or the project read would get through in time. It
        // also frees the reader before the kit is destroyed.
        EXPECT_TRUE(blocker.Release("abcd"));
        const std::string log = kit.TakeLog();
        EXPECT_NE(log.find("[warn] Audio: still waiting for sound/gamesnd.sp0 after 0."), std::string::npos)
            << log;
    }
    Session::Waits() = saved;
}

} // namespace
