#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

namespace Engine::Audio {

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

// The per-frame update in its least form until the game sound's own update comes: the listener and the
// category levels go to the scheduler, which then steps by the time since the previous update.
void Session::Update() {
    SessionDetail::Record* session = SessionDetail::Usable();
    if (!session)
        return;
    const std::int64_t now = SessionDetail::SteadyNanos();
    const double seconds = static_cast<double>(now - session->lastUpdate) * 1e-9;
    session->lastUpdate = now;
    const ListenerFrame frame = BuildListenerFrame();
    session->scheduler->SetListener({{frame.position.x, frame.position.y, frame.position.z},
                                     {frame.velocity.x, frame.velocity.y, frame.velocity.z},
                                     {frame.forward.x, frame.forward.y, frame.forward.z},
                                     {frame.side.x, frame.side.y, frame.side.z}});
    for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
        session->scheduler->SetCategoryLevel(static_cast<std::int32_t>(c),
                                             CategoryVolumeDb(static_cast<std::int32_t>(c)));
    UpdateRequests(seconds > 0.0 ? seconds : 0.0);
}

// The sound slots, voice-message timers, pending sounds and music come with the game sound: until then
// these do nothing.
void Session::PlayOnSlot(std::int32_t, std::int32_t, std::int32_t, const vur::ziz::GameObject*) {}

void Session::StepMessageTimers(float) {}

void Session::StepPendingSounds() {}

void Session::RefreshMusic() {}

std::deque<Session::VoiceMessage>& Session::MessageHistory() {
    static std::deque<VoiceMessage> history;
    return history;
}

} // namespace Engine::Audio
