#include "audio/session/Session.h"

#include "audio/requests/Scheduler.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/ScratchPool.h"
#include "world/components/wind/Wind.h"

namespace Engine::Audio {

// Idle forms until the game's sound is built: no session and no scheduler exist, so every sound call
// does nothing. The start-up duties that are not sound (scratch pool, activity, wind state) still run.
bool Session::InitializeGameAudio() {
    Core::EnsureScratchPool();
    Core::SetAppActivity(true);
    // The game sound tables, the session and the wind state are set up here (empty while the sound is
    // idle); from now on the teardown takes each down, also when a later part of the start fails.
    Core::AppState& app = Core::App();
    app.gameSoundReady = true;
    app.audioSessionReady = true;
    FX::Wind::Init();
    app.windStateReady = true;
    return true;
}

Session::MusicSelection& Session::MusicSelection::Current() {
    static MusicSelection selection;
    return selection;
}

void Session::MusicSelection::Reset() {
    *this = MusicSelection{};
}

Session::PendingEvents& Session::PendingEvents::Current() {
    static PendingEvents queue;
    return queue;
}

void Session::PendingEvents::Clear() {
    std::vector<Event>().swap(events);
    second.clear();
    count = 0;
    flag = 0;
}

Session::ListenerBinding& Session::ListenerBinding::Current() {
    static ListenerBinding binding;
    return binding;
}

void Session::ListenerBinding::Forget(std::uint32_t token) {
    if (token == 0 || secondaryToken != token)
        return;
    secondaryToken = 0;
    squaredDistances[0] = squaredDistances[1] = 0.0f;
}

Session::VoiceMessageQueue& Session::VoiceMessageQueue::Current() {
    static VoiceMessageQueue queue;
    return queue;
}

void Session::VoiceMessageQueue::EraseObject(const vur::ziz::GameObject* object) {
    std::size_t kept = 0;
    const std::size_t before = position;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].object == object) {
            if (i < before && position > 0)
                --position;
            continue;
        }
        entries[kept++] = entries[i];
    }
    entries.resize(kept);
}

void Session::PlayOnSlot(std::int32_t, std::int32_t, std::int32_t, const vur::ziz::GameObject*) {}

bool Session::HasScheduler() {
    return false;
}

void Session::Destroy() {}

std::optional<Math::Vec3> Session::ListenerPosition() {
    return std::nullopt;
}

void Session::ReleaseGameSound() {}

void Session::ReloadVoicePack() {}

void Session::SetApplicationActive(bool) {}

void Session::StepMessageTimers(float) {}

void Session::StepPendingSounds() {}

void Session::StopAllSounds() {}

void Session::StopSoundsForKey(std::uint64_t) {}

void Session::SuspendSounds(int) {}

void Session::ResumeSounds(int, float) {}

void Session::RefreshMusic() {}

void Session::ApplyVolumes() {}

void Session::RebindBanks() {}

void Session::LoadContentBankSet(std::uint32_t, bool) {}

void Session::Update() {}

std::deque<Session::VoiceMessage>& Session::MessageHistory() {
    static std::deque<VoiceMessage> history;
    return history;
}

} // namespace Engine::Audio
