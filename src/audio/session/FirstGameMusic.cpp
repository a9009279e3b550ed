/*
 * Chooses, fades and restarts background music held in one FirstGameMusic object, which records a
 * sound for each index from 0 to 6. PlayMusicCue records sounds and may start them, SelectMusic
 * switches to a recorded one, and StepFirstGameMusic reacts to music that has ended and starts
 * what had to wait. The current, previous and older layers form a short queue, each new sound
 * pushing the others one place down. Index 6 has its own cue layer; a selection it blocks is kept
 * in deferred until the cue ends.
 */
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"

#include "world/rewind/Rewind.h"

namespace Engine::Audio {
namespace {

using Music = Session::FirstGameMusic;
using Layer = Session::MusicLayer;

// Starts a music sound in category 0, without an owner; -1 when nothing may start (no game sound state,
// no usable session, or sounds disabled while they count).
std::int32_t StartMusic(std::uint32_t sound, bool consultEnabled = true) {
    const Session::GameSoundState* state = Session::GameSoundState::Current();
    if (!state || !SessionDetail::Usable() || (consultEnabled && !state->soundsEnabled))
        return -1;
    Session::PlayRequest request;
    request.eventId = sound;
    request.category = 0;
    return Session::PlayEvent(request);
}

// Ends the two fading layers at once.
void StopFadingLayers(Music& music) {
    // Instances that have already ended are passed over; the current and cue layers are not
    // touched.
    for (const Layer* layer : {&music.previous, &music.older})
        if (layer->instance != -1 && Session::IsSoundActive(layer->instance))
            Session::FadeOutSound(layer->instance, 0.0f);
}

// The copies must run from the oldest layer to the newest, or one layer would overwrite the
// others. The old "older" record is lost here, so callers run StopFadingLayers first.
void ShiftLayers(Music& music, std::uint32_t index, std::uint32_t sound, std::int32_t instance) {
    music.older = music.previous;
    music.previous = music.current;
    music.current = {index, sound, instance};
}

bool InRange(std::uint32_t index, std::uint32_t low, std::uint32_t high) {
    return index >= low && index <= high;
}

// Whether the event's entry node is a sequence (such a cue locks the music while it plays).
bool IsSequenceEvent(std::uint32_t sound) {
    // Takes the session from Global() because only the catalog is needed, not a scheduler.
    const SessionDetail::Record* session = SessionDetail::Global().get();
    if (!session || !session->catalog)
        return false;
    const std::optional<Assets::Catalog::EventReference> event = session->catalog->FindEvent(sound);
    return event && event->bank && event->index < event->bank->events.size() &&
           event->bank->events[event->index].nodeType == 4;
}

// A fading layer that no longer sounds forgets its instance; whether it still sounds.
bool Sounding(Layer& layer) {
    const bool sounding = layer.index <= 6 && layer.instance != -1 && Session::IsSoundActive(layer.instance);
    if (!sounding)
        layer.instance = -1;
    return sounding;
}

} // namespace

bool SessionDetail::Rewinding() {
    const World::Rewind::Clock* clock = World::Rewind::Current();
    return clock && clock->state >= 3 && clock->state <= 5;
}

std::unique_ptr<Session::FirstGameMusic>& SessionDetail::FirstGameMusicStorage() {
    static std::unique_ptr<Music> music;
    return music;
}

Session::FirstGameMusic* Session::FirstGameMusic::Current() {
    return SessionDetail::FirstGameMusicStorage().get();
}

// An index above 6 marks a layer without music, whatever its instance says.
bool Session::MusicLayer::IsPlaying() const {
    return index <= 6 && instance != -1 && IsSoundActive(instance);
}

std::uint32_t Session::PlayingMusicLayers() {
    const Music* music = FirstGameMusic::Current();
    if (!music)
        return 0;
    std::uint32_t count = 0;
    for (const Layer* layer : {&music->current, &music->previous, &music->older, &music->cue})
        count += layer->IsPlaying() ? 1 : 0;
    return count;
}

// Brings the current layer in line with the sound recorded for its index, which may have changed
// without a start. If the new sound cannot start, the layers stay as they are and the next call
// tries again.
void Session::RefreshMusic() {
    Music* music = FirstGameMusic::Current();
    if (!music || music->current.index > 6)
        return;
    const std::uint32_t recorded = music->sounds[music->current.index];
    if (recorded == music->current.sound)
        return;
    StopFadingLayers(*music);
    const std::int32_t id = StartMusic(recorded);
    if (id != -1)
        ShiftLayers(*music, music->current.index, recorded, id);
}

// Returns the started instance or -1. Index 6 plays on the cue layer. For 1 to 5 the sound is only
// recorded for a later SelectMusic, while index 0 may also start at once.
std::int32_t Session::PlayMusicCue(std::uint32_t index, std::uint32_t sound) {
    Music* music = FirstGameMusic::Current();
    if (!music || index > 6)
        return -1;
    if (index == 6) {
        if (music->cue.IsPlaying())
            return -1;
        StopFadingLayers(*music);
        music->cue = {6, sound, StartMusic(sound)};
        // StepFirstGameMusic lifts the lock when the cue is no longer playing.
        if (IsSequenceEvent(sound))
            music->locked = true;
        return music->cue.instance;
    }
    // Index 0 restarts if no music is set, if base music gets a different sound, or if HeldSound
    // takes over from another sound.
    const bool restart = music->current.index == 7 ||
                         (music->current.index == 0 && sound != music->sounds[0]) ||
                         (sound == Music::HeldSound && music->current.sound != Music::HeldSound);
    std::int32_t started = -1;
    if (index == 0 && !music->locked && restart) {
        StopFadingLayers(*music);
        // The start must wait during a rewind, or while the current music plays along with a voice
        // line or cue. Outside a rewind, pending makes StepFirstGameMusic start it; after one,
        // RestartBaseMusicAfterRewind does.
        const bool wait = SessionDetail::Rewinding() ||
                          (music->current.IsPlaying() && (music->voiceLinePlaying || music->cue.IsPlaying()));
        if (wait) {
            if (!SessionDetail::Rewinding()) {
                FadeOutSound(music->current.instance, 1.0f);
                music->pending = true;
            }
            // Shifted only after the fade above, which needs the old current instance. The new
            // layer holds -1 until it starts.
            ShiftLayers(*music, 0, sound, -1);
            music->sounds[0] = sound;
            return -1;
        }
        started = StartMusic(sound);
        if (started == -1) {
            // Recorded even though the start failed, so RefreshMusic can start it later while the
            // current index is 0.
            music->sounds[0] = sound;
            return -1;
        }
        ShiftLayers(*music, 0, sound, started);
    }
    music->sounds[index] = sound;
    return started;
}

// Returns -1 whenever nothing starts at once, which includes selections that are deferred, pending
// or already playing.
std::int32_t Session::SelectMusic(std::uint32_t index) {
    Music* music = FirstGameMusic::Current();
    if (!music || index > 6)
        return -1;
    const bool situation = InRange(index, 3, 5);
    // Under a lock any index is put off; with an unlocked cue only 3 to 5 are. A newer selection
    // replaces the one kept.
    if (music->locked || (music->cue.IsPlaying() && situation)) {
        music->deferred = index;
        return -1;
    }
    const bool currentPlays = music->current.IsPlaying();
    // HeldSound does not give way to 3 to 5, and index 0 does not cut off 4 or 5 while they play.
    if ((music->current.sound == Music::HeldSound && situation) ||
        (index == 0 && InRange(music->current.index, 4, 5) && currentPlays))
        return -1;
    const std::uint32_t sound = music->sounds[index];
    if (sound == 0 || (sound == music->current.sound && currentPlays))
        return -1;
    StopFadingLayers(*music);
    // The old music fades first and the new starts later if a cue plays, if 3 is still playing on
    // a return to 0, or if a voice line runs over playing music. Indices 4 and 5 do not wait for a
    // voice line.
    if (music->cue.IsPlaying() || (index == 0 && music->current.index == 3 && currentPlays) ||
        (music->voiceLinePlaying && index != 4 && index != 5 && currentPlays)) {
        FadeOutSound(music->current.instance, 1.0f);
        music->pending = true;
        ShiftLayers(*music, index, sound, -1);
        return -1;
    }
    const std::int32_t id = StartMusic(sound);
    if (id == -1)
        return -1;
    ShiftLayers(*music, index, sound, id);
    return id;
}

// The order matters: an ended cue can unlock and select music, then an ended current layer is
// followed up, and a pending start comes last.
void SessionDetail::StepFirstGameMusic() {
    Music* music = Music::Current();
    if (!SessionDetail::Usable() || !music)
        return;
    if (music->cue.sound != 0 && !music->cue.IsPlaying()) {
        music->cue = {};
        // Has to be off before SelectMusic runs, which would otherwise only defer the index again.
        music->locked = false;
        if (InRange(music->deferred, 3, 5))
            Session::SelectMusic(music->deferred);
        else if ((music->current.index == 0 || music->current.index == 3) && !music->current.IsPlaying())
            Session::SelectMusic(0);
        // 7 lies outside 3 to 5, so it stands for nothing deferred.
        music->deferred = 7;
    }
    if (music->locked)
        return;
    if (music->current.instance != -1 &&
        (music->current.index == 7 || !Session::IsSoundActive(music->current.instance))) {
        // Ended music at index 3 or 4 goes back to the base music at 0; at index 5 the layer is
        // just reset.
        if (music->current.index == 3 || music->current.index == 4)
            Session::SelectMusic(0);
        else if (music->current.index == 5)
            music->current = {};
    }
    // Both calls are made ahead of the condition because Sounding also clears ended instances, and
    // short-circuiting could skip the second.
    const bool previousSounds = Sounding(music->previous);
    const bool olderSounds = Sounding(music->older);
    // The pending sound waits until both fading layers and the current instance are silent. The
    // flag is cleared even if the start gives -1, so a failed start is not repeated at each step.
    if (music->pending && music->current.index <= 6 && !previousSounds && !olderSounds &&
        (music->current.instance == -1 || !Session::IsSoundActive(music->current.instance))) {
        music->current.instance = StartMusic(music->current.sound);
        music->pending = false;
    }
}

void SessionDetail::RestartBaseMusicAfterRewind() {
    Music* music = Music::Current();
    if (!music || music->current.index != 0 ||
        (music->current.instance != -1 && Session::IsSoundActive(music->current.instance)))
        return;
    // Passing false skips the soundsEnabled test, so the base music returns even while sounds are
    // disabled.
    music->current.instance = StartMusic(music->current.sound, false);
}

} // namespace Engine::Audio
