// The audio session over a game folder of the tests' own: the folder's sound archives (a project of the
// game's format and what the test adds), the services on the loopback output, and Session::Initialize.
// The kit makes the folder the working folder, opens its log and sets the game; its end destroys the
// session and the game sound, stops the services and puts back the game, the application focus, the
// "sound" settings and the log.
//
//   AudioSessionKit kit(1);
//   kit.Project().BankSet("common", {"tone"});
//   kit.Folder().Sound("sound/tone.sb0", ToneBank(1, 0x100).Build().bytes);
//   ASSERT_TRUE(kit.Initialize()) << kit.Error();
//   const std::int32_t id = Engine::Audio::Session::PlayEventAt(nullptr, 2, 0x100, false);
#pragma once

#include "audio/assets/Catalog.h"
#include "core/config/Settings.h"
#include "support/AudioGameFolder.h"
#include "support/AudioProjectWriter.h"
#include "support/PlaybackKit.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The sound archives start-up needs at the least: a project of the game's format in "Sound" and an empty
// "SoundLocal".
void WriteMinimalSoundArchives(const std::filesystem::path& folder, int game);

class AudioSessionKit {
public:
    explicit AudioSessionKit(int game);
    ~AudioSessionKit();
    AudioSessionKit(const AudioSessionKit&) = delete;
    AudioSessionKit& operator=(const AudioSessionKit&) = delete;

    // What Initialize writes: the project goes to "sound/gamesnd.sp0" of the Sound archive unless
    // WriteProject is false.
    AudioProjectWriter& Project() { return project_; }
    AudioGameFolder& Folder() { return folder_; }
    bool writeProject = true;
    // The output the services start on (before Start): the loopback device unless a test hears a real
    // driver's output (a child process with its own ALSOFT_DRIVERS).
    Engine::Audio::Output::Settings outputSettings = LoopbackSettings();

    const std::filesystem::path& Path() const { return temp_.Path(); }
    // WriteFolder, then Start.
    bool Initialize();
    // Writes the project (unless writeProject is false) and the folder's archives below the folder.
    void WriteFolder();
    // Starts the services (unless already), builds the session, its category levels and the game sound
    // state.
    bool Start();
    const std::string& Error() const { return error_; }
    PlaybackKit& Services();

    // Applies the session's bank-set changes until none is pending (five seconds at most).
    bool SettleBanks();
    // Loads the named bank sets and settles.
    bool LoadBankSets(const std::vector<std::string>& names);
    // Closes the log (which flushes it) and returns what it holds; later lines are dropped.
    std::string TakeLog();

private:
    TempFolder temp_;
    int savedGame_;
    Engine::Config::SoundSettings savedSound_;
    AudioProjectWriter project_;
    AudioGameFolder folder_;
    std::unique_ptr<PlaybackKit> services_;
    std::string error_;
};

} // namespace Karnwick::Testing
