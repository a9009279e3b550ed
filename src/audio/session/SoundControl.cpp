/*
 * Acts on sounds that have already been started: it stops, fades, pauses and queries them, and
 * applies the user's volume settings. A sound id leads through the session's map to a scheduler
 * handle, and the scheduler does the work. The stops and fades leave the map alone; an entry goes
 * when UpdateRequests hears that its request has ended. A pause cause is first recorded in the
 * session, the sound or the application flag, and ApplyPausedRule then works out what to send.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "audio/media/MovieAudio.h"
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "core/AppState.h"
#include "core/config/Settings.h"

#include <cmath>

namespace Engine::Audio {
namespace {

using SessionDetail::Record;

bool& ApplicationActiveFlag() {
    static bool active = true;
    return active;
}

bool Selected(std::optional<std::int32_t> selector, std::int32_t category) {
    return !selector || *selector == category;
}

} // namespace

namespace SessionDetail {

bool ShouldPause(const Record& session, const Session::SoundEntry& entry) {
    // The causes are independent: when a movie pause ends, a sound with suspendCount 1 stays
    // paused.
    return !ApplicationActiveFlag() || session.debugPause || session.moviePause || entry.suspendCount != 0;
}

void ApplyPausedRule(Record& session, double fadeSeconds) {
    for (auto& [id, entry] : session.sounds) {
        const bool pause = ShouldPause(session, entry);
        // Only a change is sent. The paused field remembers the state last applied, so repeated
        // calls do not stack pauses.
        if (pause == entry.paused)
            continue;
        if (pause)
            session.scheduler->PauseRequest(entry.handle);
        else
            session.scheduler->ResumeRequest(entry.handle, {fadeSeconds, 0});
        entry.paused = pause;
    }
}

} // namespace SessionDetail

void Session::UpdateRequests(double seconds) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    for (const Requests::Scheduler::EndedRequest& ended : session->scheduler->Update(seconds))
        for (auto it = session->sounds.begin(); it != session->sounds.end(); ++it)
            if (it->second.handle == ended.handle) {
                // Erasing invalidates the iterator, so the inner loop has to stop here.
                session->sounds.erase(it);
                break;
            }
}

bool Session::IsSoundActive(std::int32_t id) {
    const Record* session = SessionDetail::Usable();
    // Active means still listed, so a paused or fading sound counts too. Negative ids such as -1
    // are never active.
    return session && id >= 0 && session->sounds.count(id) != 0;
}

void Session::StopAllSounds() {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    for (const auto& [id, entry] : session->sounds)
        session->scheduler->StopRequest(entry.handle);
}

void Session::StopSoundsForKey(SoundKey key) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    const std::uint64_t owner = key.Resolved().OwnerKey();
    session->scheduler->StopRequestsForKey(owner);
    session->owners.erase(owner);
}

void Session::StopCategorySounds(std::int32_t category) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    for (const auto& [id, entry] : session->sounds)
        if (entry.category == category)
            session->scheduler->StopRequest(entry.handle);
}

void Session::SetKeyCategoryLevel(SoundKey key, std::int32_t category, float level) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    const SoundKey resolved = key.Resolved();
    session->owners[resolved.OwnerKey()] = resolved.Storage();
    session->scheduler->SetKeyLevel({resolved.OwnerKey(), category, 0}, level, {0.0, 0});
}

void Session::FadeOutSound(std::int32_t id, float seconds) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    if (const auto it = session->sounds.find(id); it != session->sounds.end())
        session->scheduler->FadeOutRequest(it->second.handle, {seconds, 0});
}

// The second value is a fade-out length, not a level: 0.5 fades the sound out over half a second.
void Session::SetSoundVolume(std::int32_t id, float seconds) {
    FadeOutSound(id, seconds);
}

// Negative results can be codes: -1 for no id or a request state other than 0, 2 and 3, and -2 for
// no session, an id no longer listed, or states 2 and 3. State 0 gives the request's own value.
float Session::QuerySoundProgress(std::int32_t id) {
    if (id == -1)
        return -1.0f;
    const Record* session = SessionDetail::Usable();
    if (!session)
        return -2.0f;
    const auto it = session->sounds.find(id);
    if (it == session->sounds.end())
        return -2.0f;
    const Requests::Scheduler::RequestStatus status = session->scheduler->QueryRequest(it->second.handle);
    if (status.state == 0)
        return static_cast<float>(status.value);
    return status.state == 2 || status.state == 3 ? -2.0f : -1.0f;
}

void Session::FadeOutCategory(std::uint32_t category, float seconds) {
    if (Record* session = SessionDetail::Usable())
        session->scheduler->FadeOutCategory(static_cast<std::int32_t>(category), {seconds, 0});
}

void Session::FadeOutAllCategories(float seconds, std::int32_t curve) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
        session->scheduler->FadeOutCategory(static_cast<std::int32_t>(c), {seconds, curve});
}

// Kinds 1 and 2 set a flag, so repeating them changes nothing, one resume clears them, and the
// category is ignored. Kind 0 counts, so each suspend needs its own resume.
void Session::SuspendSounds(std::int32_t kind, std::optional<std::int32_t> category) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    if (kind == 1) {
        session->debugPause = true;
    } else if (kind == 2) {
        session->moviePause = true;
    } else {
        // Counters stop at their largest value; wrapping to 0 would read as not suspended.
        for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
            if (Selected(category, static_cast<std::int32_t>(c)) &&
                session->categorySuspend[c] != 0xFFFFFFFFu)
                ++session->categorySuspend[c];
    }
    // Sounds carry their own count beside the category's. Suspending all and then category 1 gives
    // a category 1 sound a count of 2, so one resume leaves it paused at 1.
    if (kind == 0)
        for (auto& [id, entry] : session->sounds)
            if (Selected(category, entry.category) && entry.suspendCount != 0xFFFFFFFFu)
                ++entry.suspendCount;
    SessionDetail::ApplyPausedRule(*session, 0.0);
}

void Session::ResumeSounds(std::int32_t kind, std::optional<std::int32_t> category, float fadeSeconds) {
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    if (kind == 1) {
        session->debugPause = false;
    } else if (kind == 2) {
        session->moviePause = false;
    } else {
        // A count of 0 stays there, since going below would wrap to the largest value and read as
        // suspended.
        for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
            if (Selected(category, static_cast<std::int32_t>(c)) && session->categorySuspend[c] != 0)
                --session->categorySuspend[c];
    }
    if (kind == 0)
        for (auto& [id, entry] : session->sounds)
            if (Selected(category, entry.category) && entry.suspendCount != 0)
                --entry.suspendCount;
    SessionDetail::ApplyPausedRule(*session, fadeSeconds);
}

void Session::SuspendKind(std::int32_t kind) {
    SuspendSounds(kind);
}

void Session::ResumeKind(std::int32_t kind) {
    if (!SessionDetail::Usable())
        return;
    // Pauses are lifted first, so RefreshMusic runs with the new pause state.
    ResumeSounds(kind, std::nullopt, 0.0f);
    RefreshMusic();
}

void Session::ResumeAfterMovie(float fadeSeconds) {
    if (!SessionDetail::Usable())
        return;
    ResumeSounds(2, std::nullopt, fadeSeconds);
    RefreshMusic();
}

std::uint32_t Session::CategorySuspendCount(std::int32_t category) {
    const Record* session = SessionDetail::Usable();
    // The range follows the game's category count, not the array's size of 4, so category 3 gives
    // 0 in a game with three.
    if (!session || category < 0 || static_cast<std::size_t>(category) >= SessionDetail::CategoryCount())
        return 0;
    return session->categorySuspend[static_cast<std::size_t>(category)];
}

void Session::SetApplicationActive(bool active) {
    Media::SetApplicationActive(active);
    ApplicationActiveFlag() = active;
    Record* session = SessionDetail::Usable();
    if (!session)
        return;
    // Pause changes go first, then a step of zero seconds collects ended requests without
    // advancing time, and playback is synchronized last, with both done.
    SessionDetail::ApplyPausedRule(*session, 0.0);
    UpdateRequests(0.0);
    Playback::Synchronize();
}

bool Session::ApplicationActive() {
    return ApplicationActiveFlag();
}

float Session::LinearToDecibels(float x) {
    // The negated test makes NaN give -96 as well.
    if (!(x > 0.0f))
        return -96.0f;
    if (x >= 1.0f)
        return 0.0f;
    // The factor is 96 dB as a ratio, so the two terms cancel at full volume. An x of 0.5 gives
    // about -6 dB, and 0.00001 works out at -100 and is held at -96.
    const float decibels = 20.0f * std::log10(x * 63095.734375f) - 96.0f;
    return std::fmin(0.0f, std::fmax(-96.0f, decibels));
}

void Session::ApplyVolumes() {
    const Config::SoundSettings& sound = Config::CurrentSettings().sound;
    // Indexed by category: 0 music, 1 voices, 2 and 3 effects, enough for the largest category
    // count.
    const float volumes[4] = {sound.musicVolume, sound.voicesVolume, sound.effectsVolume,
                              sound.effectsVolume};
    if (CategoryVolumes())
        for (std::size_t c = 0; c < SessionDetail::CategoryCount(); ++c)
            SetCategoryVolumeDb(static_cast<std::int32_t>(c), LinearToDecibels(volumes[c]), true);
    if (Record* session = SessionDetail::Usable())
        session->scheduler->Environment().SetEnabled(sound.reverbEnabled);
    // A setting outside 0 to 2 leaves the output's mode as it is.
    if (sound.virtualizationMode >= 0 && sound.virtualizationMode <= 2)
        Output::SetVirtualizationMode(sound.virtualizationMode);
}

std::vector<Session::PlayingSound> Session::ListVoicePositions() {
    std::vector<PlayingSound> out;
    const Record* session = SessionDetail::Usable();
    if (!session)
        return out;
    for (const auto& [id, entry] : session->sounds) {
        const std::optional<Requests::Scheduler::RequestDescription> description =
            session->scheduler->DescribeRequest(entry.handle);
        if (!description)
            continue;
        for (const Requests::Scheduler::VoiceDescription& voice : description->voices) {
            // The first data word is read as the voice's state. Only 4 and 5 are listed, and 5 is
            // reported as paused even when nothing else pauses the sound.
            const std::uint32_t state = voice.voiceData[0];
            if (state != 4 && state != 5)
                continue;
            out.push_back(
                {voice.itemId, voice.position, entry.paused || description->pauseCount != 0 || state == 5});
        }
    }
    return out;
}

} // namespace Engine::Audio
