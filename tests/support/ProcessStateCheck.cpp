/*
 * Finds process-wide state that a test left behind and fails that test for it. OnTestStart records
 * the values that may rightly differ from run to run, such as the environment, working folder,
 * game index and video settings. OnTestEnd compares these with the present ones, and holds
 * services, texts and caches against a fixed idle state instead. Every check but the Direct3D 9
 * one also resets what it found, so that a leftover is not blamed on the next test. The checks are
 * independent, so one test can collect several failures.
 */
#include "support/ProcessStateCheck.h"

#include "ai/machine/Machine.h"
#include "audio/output/AlCompat.h"
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "audio/streaming/Reader.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "fx/particles/ParticlePool.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "render/GammaRamp.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/resources/TextureCache.h"
#include "subtitles/Subtitles.h"
#include "support/MenuTextsScope.h"
#include "text/EngineText.h"
#include "world/view/ViewProjection.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

// POSIX expects programs to declare this variable themselves. The declaration stands outside the
// namespace, because inside it would name a different variable.
extern char** environ;

namespace Karnwick::Testing {
namespace {

std::map<std::string, std::string> ReadEnvironment() {
    std::map<std::string, std::string> variables;
    // The list pointer itself can be null, for example after clearenv, which then reads as an
    // empty environment.
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        // The split is at the first equals sign, so A=b=c gives A the value b=c. An entry without
        // one is left out.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

void RestoreEnvironment(const std::map<std::string, std::string>& before) {
    // The walk is over a copy, because unsetenv and setenv change the list that environ points to.
    const std::map<std::string, std::string> now = ReadEnvironment();
    for (const auto& [name, value] : now) {
        const auto kept = before.find(name);
        // A name missing from the earlier copy was added by the test and is removed; one with
        // another value gets its old value back.
        if (kept == before.end()) {
            ADD_FAILURE() << "the test left the environment variable " << name << " set to \"" << value
                          << "\"";
            ::unsetenv(name.c_str());
        } else if (kept->second != value) {
            ADD_FAILURE() << "the test left the environment variable " << name << " changed from \""
                          << kept->second << "\" to \"" << value << "\"";
            ::setenv(name.c_str(), kept->second.c_str(), 1);
        }
    }
    // Variables the test removed are not in the present list, so they only show up by walking the
    // earlier one.
    for (const auto& [name, value] : before)
        if (!now.contains(name)) {
            ADD_FAILURE() << "the test left the environment variable " << name << " unset";
            ::setenv(name.c_str(), value.c_str(), 1);
        }
}

} // namespace

void ProcessStateCheck::OnTestStart(const ::testing::TestInfo&) {
    environment_ = ReadEnvironment();
    std::error_code ignored;
    // On an error this is an empty path.
    workingFolder_ = std::filesystem::current_path(ignored);
    // Keeps the mask of subsystems already running, so that SDL started before the test is not
    // held against it.
    sdlSubsystems_ = SDL_WasInit(SDL_INIT_EVERYTHING);
    gameIndex_ = Engine::Core::App().gameIndex;
    video_ = Engine::Config::CurrentSettings().video;
    multiplayerMaps_ = Engine::Profiles::MultiplayerMapsPresent;
    chariotRaces_ = Engine::Profiles::ChariotRacesAvailable;
}

// GoogleTest calls this after the test body and its fixture's teardown, so what local scope
// objects and fixtures give back has already been returned.
void ProcessStateCheck::OnTestEnd(const ::testing::TestInfo&) {
    RestoreEnvironment(environment_);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    // An error counts as a change too: the current folder cannot be read once the test has deleted
    // the folder it stood in.
    if (error || folder != workingFolder_) {
        ADD_FAILURE() << "the test left the working folder at " << folder;
        std::filesystem::current_path(workingFolder_, error);
    }
    // Only bits that were clear at the start remain: 0x30 now against 0x20 before gives 0x10. A
    // subsystem that the test shut down is not reported.
    if (const Uint32 started = SDL_WasInit(SDL_INIT_EVERYTHING) & ~sdlSubsystems_) {
        ADD_FAILURE() << "the test left SDL started (subsystems 0x" << std::hex << started << ")";
        // If nothing ran before, SDL is shut down as a whole. Otherwise only the added subsystems
        // end, so that those in use before the test keep running.
        if (sdlSubsystems_ == 0)
            SDL_Quit();
        else
            SDL_QuitSubSystem(started);
    }
    if (!MenuLocalizationIsFresh()) {
        ADD_FAILURE() << "the test left menu texts, their folders, string packages, glyph codes, a "
                         "language ordinal or text languages loaded";
        ResetMenuLocalization();
    }
    // Any one of these leftovers fails the test, and the single reset below answers for them all.
    if (!Engine::Subtitles::SubtitleLanguages().empty() || Engine::Subtitles::IsCatalogLoaded() ||
        Engine::Subtitles::SelectedSubtitleLanguage() || !Engine::Subtitles::SubtitleCodePoints().empty() ||
        !Engine::Subtitles::ActiveCues().empty()) {
        ADD_FAILURE() << "the test left subtitle languages, a subtitle document or active cues";
        Engine::Subtitles::ResetSelection();
    }
    if (!Engine::Text::EngineTextTranslations().empty()) {
        ADD_FAILURE() << "the test left engine-text translations installed";
        Engine::Text::InstallEngineTextTranslations({});
    }
    // The ramp is compared with the identity and not with a value from the start, so a test may
    // not rely on an earlier custom ramp.
    if (Engine::Render::CurrentGammaRamp().levels != Engine::Render::GammaRamp::Identity().levels) {
        ADD_FAILURE() << "the test left a gamma ramp other than the identity";
        Engine::Render::StoreGammaRamp(Engine::Render::GammaRamp::Identity().levels);
    }
    // One message covers five conditions, and all of the resets below run whichever of them held.
    // The application has to count as active here, so a test that deactivates it must activate it
    // again.
    if (Engine::Audio::Session::Exists() || Engine::Audio::Requests::Scheduler::Current() ||
        Engine::Audio::Session::GameSoundState::Current() || Engine::Audio::Session::CategoryVolumes() ||
        !Engine::Audio::Session::ApplicationActive()) {
        ADD_FAILURE()
            << "the test left the audio session, the game sound state, the category levels, a current "
               "request scheduler or the application inactive for the sound";
        Engine::Audio::Session::ReleaseGameSound();
        Engine::Audio::Session::Destroy();
        Engine::Audio::Requests::Scheduler::SetCurrent(nullptr);
        Engine::Audio::Session::SetApplicationActive(true);
    }
    // The playback service goes first, then the output and last the stream reader, so that
    // playback has ended before the two services it works with are stopped. PlaybackKit starts
    // them in the opposite order.
    if (Engine::Audio::Playback::IsRunning()) {
        ADD_FAILURE() << "the test left the audio playback service running";
        Engine::Audio::Playback::StopService();
    }
    if (Engine::Audio::Output::IsRunning()) {
        ADD_FAILURE() << "the test left the audio output running";
        Engine::Audio::Output::StopService();
    }
    if (!(Engine::Audio::Output::CurrentAlDispatch() == Engine::Audio::Output::RealAlDispatch())) {
        ADD_FAILURE() << "the test left a stand-in OpenAL dispatch installed";
        Engine::Audio::Output::InstallAlDispatch(Engine::Audio::Output::RealAlDispatch());
    }
    if (Engine::Audio::Streaming::QueryReaderStatus().running) {
        ADD_FAILURE() << "the test left the audio stream reader running";
        Engine::Audio::Streaming::StopReader();
    }
    // Taken by reference, so that the fill below clears the pool's own words and not a copy. A
    // single set bit in any word is enough to fail the test.
    Engine::FX::Particles::BlockMask& blocks = Engine::FX::Particles::ParticlePool::Mask();
    if (std::any_of(std::begin(blocks.words), std::end(blocks.words),
                    [](std::uint32_t w) { return w != 0; })) {
        ADD_FAILURE() << "the test left particle blocks reserved";
        std::fill(std::begin(blocks.words), std::end(blocks.words), 0u);
    }
    // This check only reports. Nothing is released, so the same leftover can fail the following
    // tests as well.
    if (vur::render::CreatedRenderContext() || Engine::Render::DX9::DeviceState::BoundDevice() ||
        Engine::Render::DX9::TextureCache::Device() || Engine::Render::DX9::ImageTextureCache::Device())
        ADD_FAILURE() << "the test left the Direct3D 9 renderer, a device bound to its state cache or a "
                         "texture cache attached";
    if (Engine::World::InitialisedViewProjection()) {
        ADD_FAILURE() << "the test left the view projection made";
        Engine::World::ReleaseViewProjection();
    }
    // The failure text reads the test's index before the next statement overwrites it.
    if (Engine::Core::App().gameIndex != gameIndex_) {
        ADD_FAILURE() << "the test left game " << Engine::Core::App().gameIndex << " configured instead of "
                      << gameIndex_;
        Engine::Core::App().gameIndex = gameIndex_;
    }
    if (!(Engine::Config::CurrentSettings().video == video_)) {
        ADD_FAILURE() << "the test left the video settings changed";
        Engine::Config::CurrentSettings().video = video_;
    }
    // The two flags are checked and restored together, so the message does not tell which of them
    // changed.
    if (Engine::Profiles::MultiplayerMapsPresent != multiplayerMaps_ ||
        Engine::Profiles::ChariotRacesAvailable != chariotRaces_) {
        ADD_FAILURE() << "the test left the race content flags changed";
        Engine::Profiles::MultiplayerMapsPresent = multiplayerMaps_;
        Engine::Profiles::ChariotRacesAvailable = chariotRaces_;
    }
    if (Engine::Multiplayer::ActiveSession() || Engine::Multiplayer::NetworkingInitialized()) {
        ADD_FAILURE() << "the test left a race session or the race mode's networking running";
        Engine::Multiplayer::EndMultiplayer();
    }
    // An open gate, true, is the state expected between tests, whatever it was when the test
    // began.
    if (!Engine::AI::ScriptEventGate().load()) {
        ADD_FAILURE() << "the test left the script event gate closed";
        Engine::AI::ScriptEventGate().store(true);
    }
    // The log is checked last, so a log the test left open stays open while the resets above run.
    if (Engine::Log::IsOpen()) {
        ADD_FAILURE() << "the test left the log open";
        Engine::Log::Close();
    }
}

} // namespace Karnwick::Testing
