// The first game's music entries as scripts set and select them: entry 0 is the base music, 1 to 5 the
// situations, 6 the cue (the special music). -1 while the audio session is not usable. Scripts also ask
// which entry plays and how far the cue has come, fade an entry's music out, and let the fixed-step
// clock follow the cue.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "audio/session/Session.h"
#include "core/Clock.h"

#include <cmath>
#include <cstdint>
#include <optional>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

std::int32_t SetMusicEntry(std::int32_t entry, std::int32_t sound) {
    if (!Session::HasScheduler())
        return -1;
    return Session::PlayMusicCue(static_cast<std::uint32_t>(entry), static_cast<std::uint32_t>(sound));
}

std::int32_t SelectMusicEntry(std::int32_t entry) {
    if (!Session::HasScheduler())
        return -1;
    return Session::SelectMusic(static_cast<std::uint32_t>(entry));
}

constexpr std::uint32_t CueEntry = 6;
constexpr std::int32_t NoEntry = 7;

const Session::FirstGameMusic* Music() {
    return Session::IsReady() ? Session::FirstGameMusic::Current() : nullptr;
}

// The entry's music fades out over one second; the cue's also lets go of the music it holds.
void RestoreMusicVolume(std::int32_t entry) {
    constexpr float FadeSeconds = 1.0f;
    Session::FirstGameMusic* music = Session::IsReady() ? Session::FirstGameMusic::Current() : nullptr;
    if (!music)
        return;
    if (entry == static_cast<std::int32_t>(CueEntry)) {
        if (music->cue.IsPlaying()) {
            Session::FadeOutSound(music->cue.instance, FadeSeconds);
            music->locked = false;
        }
        return;
    }
    if (entry == static_cast<std::int32_t>(music->current.index) && music->current.IsPlaying())
        Session::FadeOutSound(music->current.instance, FadeSeconds);
}

std::int32_t GetCurrentMusicEntry() {
    const Session::FirstGameMusic* music = Music();
    return music && music->current.IsPlaying() ? static_cast<std::int32_t>(music->current.index) : NoEntry;
}

// The cue's progress in seconds; -1 without a cue playing.
float CueProgress(const Session::FirstGameMusic& music) {
    return music.cue.IsPlaying() ? Session::QuerySoundProgress(music.cue.instance) : -1.0f;
}

float GetSpecialMusicProgress() {
    const Session::FirstGameMusic* music = Music();
    return music ? CueProgress(*music) : 0.0f;
}

// The clock follows the cue while it has a progress; otherwise it goes back to wall time.
void SyncClockToSpecialMusic() {
    const Session::FirstGameMusic* music = Music();
    if (!music)
        return;
    const float progress = CueProgress(*music);
    std::optional<float>& synced = Core::Clock::Data().musicSync.value;
    if (std::isfinite(progress) && progress > 0.0f)
        synced = progress;
    else
        synced.reset();
}

void StopClockMusicSync() {
    Core::Clock::Data().musicSync = {};
}

constexpr NativeRow MusicEntryTable[] = {
    Row<SelectMusicEntry>(15835, Game0),
    Row<SetMusicEntry>(15837, Game0),
    Row<RestoreMusicVolume>(15852, Game0),
    Row<GetCurrentMusicEntry>(15855, Game0),
    Row<SyncClockToSpecialMusic>(15856, Game0),
    Row<StopClockMusicSync>(15857, Game0),
    Row<GetSpecialMusicProgress>(15858, Game0),
};

} // namespace

NativeRows MusicEntryRows() {
    return MusicEntryTable;
}

} // namespace Engine::AI::Natives
