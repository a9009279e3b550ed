/*
 * Drives the audio session through one update, and takes back or ages out recorded sound starts
 * when the world rewinds. An update hands the scheduler its listener, category levels and sound
 * parameters first, and only then steps it, so the step works with this update's values. Level
 * markers move from the current lists to the queue at its start and are acted on at its end. The
 * start journal is read as oldest first: a rewind removes entries from the back, trimming removes
 * them from the front.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <string_view>

namespace Engine::Audio {

namespace {

// "VUR3_K", a letter and a signed decimal number: M, V, E (codes 1 to 3) fade out the music, voices or
// effects category over the number / 10 seconds through the third game's slot 30; m, v, e (4 to 6) and
// any other letter (0) change nothing there.
void ActOnMarker(const std::string& marker) {
    if (marker.size() < 7 || marker.compare(0, 6, "VUR3_K") != 0)
        return;
    const std::string_view codes = "MVEmve";
    const std::size_t letter = codes.find(marker[6]);
    const std::int32_t code = letter == std::string_view::npos ? 0 : static_cast<std::int32_t>(letter) + 1;
    std::size_t at = 7;
    while (at < marker.size() && marker[at] == ' ')
        ++at;
    bool negative = false;
    if (at < marker.size() && (marker[at] == '-' || marker[at] == '+'))
        negative = marker[at++] == '-';
    std::int64_t value = 0;
    // Stops taking digits once the value reaches 100,000,000, so it is at most 999,999,999 and
    // fits the 32-bit parameter; "VUR3_KM25" gives code 1 and 25, a fade of 2.5 s.
    while (at < marker.size() && marker[at] >= '0' && marker[at] <= '9' && value < 100'000'000)
        value = value * 10 + (marker[at++] - '0');
    if (negative)
        value = -value;
    Session::GameSoundState* state = Session::GameSoundState::Current();
    state->queryResult.reset();
    if (state->extended)
        Session::PlayOnSlotExtended(30, code, static_cast<std::int32_t>(value), {});
}

// The batches queued so far, lists in the order 1, 0, 2, 3.
void ActOnMarkerBatches(Session::MarkerBatches& batches) {
    // Taking the whole queue first keeps the loop clear of batches queued meanwhile, and drops the
    // markers when the state is absent or not the third game's.
    std::deque<Session::MarkerBatches::Batch> queued;
    queued.swap(batches.queued);
    const Session::GameSoundState* state = Session::GameSoundState::Current();
    if (!state || !state->extended)
        return;
    for (const Session::MarkerBatches::Batch& batch : queued)
        for (const std::size_t list : {1, 0, 2, 3})
            for (const std::string& marker : batch[list])
                ActOnMarker(marker);
}

} // namespace

void Session::Update() {
    SessionDetail::Record* session = SessionDetail::Usable();
    if (!session)
        return;
    Requests::Scheduler& scheduler = *session->scheduler;
    MarkerBatches* markers = MarkerBatches::Current();
    if (markers && std::any_of(markers->current.begin(), markers->current.end(),
                               [](const std::vector<std::string>& list) { return !list.empty(); })) {
        markers->queued.push_back(std::move(markers->current));
        // A moved-from vector has no guaranteed content, so the lists are explicitly emptied for
        // the markers of the next batch.
        markers->current = {};
    }
    const ListenerFrame frame = BuildListenerFrame();
    scheduler.SetListener({{frame.position.x, frame.position.y, frame.position.z},
                           {frame.velocity.x, frame.velocity.y, frame.velocity.z},
                           {frame.forward.x, frame.forward.y, frame.forward.z},
                           {frame.side.x, frame.side.y, frame.side.z}});
    RebindBanks();
    for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
        scheduler.SetCategoryLevel(static_cast<std::int32_t>(c),
                                   CategoryVolumeDb(static_cast<std::int32_t>(c)));
    // The map's key is the owner key and its value the storage form: for token 5,
    // 0x0000000100000005 and 0x0000000500000001. Owners of other kinds than 1 stay.
    for (auto it = session->owners.begin(); it != session->owners.end();) {
        const SoundKey key = SoundKey::FromStorage(it->second);
        if (key.kind == 1 && !World::Objects::LiveFromToken(key.value)) {
            scheduler.StopRequestsForKey(it->first);
            it = session->owners.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, entry] : session->sounds)
        scheduler.UpdateRequestParameters(entry.handle,
                                          SessionDetail::MakePlayParameters(entry, entry.paused));
    const std::int64_t now = SessionDetail::SteadyNanos();
    const double seconds = static_cast<double>(now - session->lastUpdate) / 1'000'000'000.0;
    UpdateRequests(seconds > 0.0 ? seconds : 0.0);
    // Stores the time read before the step, so the time the step itself takes counts towards the
    // next update.
    session->lastUpdate = now;
    if (markers)
        ActOnMarkerBatches(*markers);
}

void Session::OnWorldRewound() {
    if (!SessionDetail::Usable())
        return;
    if (GameSoundState* state = GameSoundState::Current()) {
        const std::int64_t now = Core::Clock::Data().gameMicros;
        // Stops at the first entry not later than the clock: with the clock at 5 s, a start at 6 s
        // fades out and one at exactly 5 s stays.
        while (!state->journal.empty() && state->journal.back().gameMicros > now) {
            FadeOutSound(state->journal.back().soundId, -1.0f);
            state->journal.pop_back();
        }
    }
    ResumeSounds(0, std::nullopt, 0.0f);
    RefreshMusic();
    RewindVoiceLines();
    SessionDetail::RestartBaseMusicAfterRewind();
}

void Session::TrimStartJournal(std::int64_t gameMicros) {
    GameSoundState* state = GameSoundState::Current();
    if (!state)
        return;
    const std::int64_t keep = Core::CurrentGame() == 0 ? 9'000'000 : 7'000'000;
    // At 20 s in the first game, starts before 11 s go and one at exactly 11 s stays.
    while (!state->journal.empty() && state->journal.front().gameMicros < gameMicros - keep)
        state->journal.pop_front();
}

} // namespace Engine::Audio
