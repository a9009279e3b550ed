/*
 * Runs the audio session against a temporary game folder and puts the process-wide state back
 * afterwards. The constructor saves and sets that state, WriteFolder builds the archives, and
 * Start brings up the services before the session. After that, bank sets are requested by name and
 * polled until none is pending.
 */
#include "support/AudioSessionKit.h"

#include "audio/assets/Catalog.h"
#include "audio/session/Session.h"
#include "core/AppState.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Karnwick::Testing {

void WriteMinimalSoundArchives(const std::filesystem::path& folder, int game) {
    AudioGameFolder sound;
    sound.Sound("sound/gamesnd.sp0", AudioProjectWriter(game).Build());
    sound.Write(folder);
}

AudioSessionKit::AudioSessionKit(int game)
    : savedGame_(Engine::Core::App().gameIndex), savedSound_(Engine::Config::CurrentSettings().sound),
      project_(game) {
    Engine::Core::App().gameIndex = game;
    EXPECT_TRUE(Engine::Log::Open());
}

AudioSessionKit::~AudioSessionKit() {
    // The session goes before the services, the reverse of Start. temp_ is declared first and so
    // destroyed last, after the log has closed.
    Engine::Audio::Session::ReleaseGameSound();
    Engine::Audio::Session::Destroy();
    services_.reset();
    Engine::Audio::Session::SetApplicationActive(true);
    Engine::Config::CurrentSettings().sound = savedSound_;
    Engine::Core::App().gameIndex = savedGame_;
    Engine::Log::Close();
}

// outputSettings is read only when the services are first made; later changes do not reach them.
PlaybackKit& AudioSessionKit::Services() {
    if (!services_)
        services_ = std::make_unique<PlaybackKit>(PlaybackLimits(), outputSettings);
    return *services_;
}

bool AudioSessionKit::Initialize() {
    WriteFolder();
    return Start();
}

void AudioSessionKit::WriteFolder() {
    if (writeProject)
        folder_.Sound("sound/gamesnd.sp0", project_.Build());
    folder_.Write(temp_.Path());
}

bool AudioSessionKit::Start() {
    if (!Services().Started()) {
        error_ = "services: " + Services().Error();
        return false;
    }
    if (!Engine::Audio::Session::Initialize(error_))
        return false;
    Engine::Audio::Session::CreateCategoryVolumes();
    return Engine::Audio::Session::CreateGameSoundTables();
}

bool AudioSessionKit::SettleBanks() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        Engine::Audio::Session::RebindBanks();
        // Tested after the rebind and before the deadline, so a load that ends in the last round
        // still counts.
        if (!Engine::Audio::Session::IsBankSetLoading())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Stops at the first name that gives 0, without settling the sets already requested.
bool AudioSessionKit::LoadBankSets(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (Engine::Audio::Session::SetBankSetLoaded(name, true, true) == 0)
            return false;
    return SettleBanks();
}

std::string AudioSessionKit::TakeLog() {
    Engine::Log::Close();
    return ReadLog(temp_.Path());
}

} // namespace Karnwick::Testing
