// Sounds as scripts start them: events played at the selected object (kind 0 music, 1 voices, 2 effects),
// sounds on the game's numbered slots, the third game's exclusive sound, and single sounds by their
// instance id. Nothing starts while the audio session is not ready; the natives still take their
// arguments and push their fallbacks.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

// 0 and -1 name no sound.
bool NamesSound(std::int32_t sound) {
    return sound != 0 && sound != -1;
}

std::uint32_t EventId(std::int32_t sound) {
    return static_cast<std::uint32_t>(sound);
}

// A script message with a sound: the selected object gets the message (word 10 a, word 12 b) and the
// sound plays on it. The third game plays it only for an object that takes messages, on the slot its
// kind names.
void PlaySoundWithMessage(std::int32_t kind, std::int32_t sound, std::int32_t b, std::int32_t a,
                          Selected selected) {
    const bool delivered = Objects::PostFromRunning(selected, b, a, 0);
    if (Core::CurrentGame() != 2) {
        Session::PlayEventAt(selected.object, kind, EventId(Session::IsReady() ? sound : 0), false);
        return;
    }
    if (!delivered || !Session::IsReady() || !NamesSound(sound))
        return;
    const std::int32_t slot = kind == 0 ? 15 : kind == 1 ? 2 : kind == 3 ? 3 : 1;
    Session::PlayOnSlot(slot, sound, -1, selected.object);
}

void PlaySoundAt(std::int32_t kind, std::int32_t sound, Selected selected) {
    if (Session::IsReady())
        Session::PlayEventAt(selected.object, kind, EventId(sound), false);
}

// A voice (kind 1) started here is the exclusive sound the menus wait for.
std::int32_t PlaySoundGetId(std::int32_t kind, std::int32_t sound, Selected selected) {
    const std::int32_t id = Session::PlayEventAt(selected.object, kind, EventId(Session::IsReady() ? sound : 0), false);
    if (kind == 1)
        Menu::SetExclusiveSound(id);
    return id;
}

void PlaySoundEvent(std::int32_t kind, std::int32_t sound, Selected selected) {
    Session::PlayEventAt(selected.object, kind, EventId(Session::IsReady() ? sound : 0), true);
}

void PlaySoundOnStreamSlot(Dropped, std::int32_t sound, Selected selected) {
    constexpr std::int32_t StreamSlot = 28;
    if (Session::IsReady())
        Session::PlayOnSlot(StreamSlot, sound, -1, selected.object);
}

std::int32_t PlaySlotSoundWithParameter(std::int32_t slot, std::int32_t sound, Selected selected) {
    return Session::IsReady() ? Session::PlayOnSlot(slot, sound, 2, selected.object) : 0;
}

void PlaySlotSound(std::int32_t slot, std::int32_t sound, Selected selected) {
    if (Session::IsReady() && NamesSound(sound))
        Session::PlayOnSlot(slot, sound, -1, selected.object);
}

// Slot 1 without a sound is not asked.
std::int32_t TryPlaySlotSound(std::int32_t slot, std::int32_t sound, Selected selected) {
    if (!Session::IsReady() || (slot == 1 && !NamesSound(sound)))
        return 0;
    return Session::PlayOnSlot(slot, sound, -1, selected.object);
}

// The third game's one exclusive sound, -1 while none is remembered.
std::int32_t& ExclusiveInstance() {
    static std::int32_t instance = -1;
    return instance;
}

// The remembered sound ends at once; the new one plays on slot 1 with no object and is remembered.
std::int32_t PlayExclusiveSound(std::int32_t sound) {
    std::int32_t& remembered = ExclusiveInstance();
    if (Session::IsReady()) {
        if (remembered != -1) {
            Session::FadeOutSound(remembered, 0.0f);
            remembered = -1;
        }
        Session::GameSoundState* state = Session::GameSoundState::Current();
        if (state && state->soundsEnabled &&
            Session::PlayOnSlotExtended(1, sound, -1, Session::SoundKey{2, 0}) != 0)
            remembered = state->lastStarted;
    }
    return remembered != -1 ? 1 : 0;
}

// The remembered sound fades out over the seconds given and is forgotten.
std::int32_t ReleaseExclusiveSound(float seconds) {
    std::int32_t& remembered = ExclusiveInstance();
    if (Session::IsReady() && remembered != -1)
        Session::FadeOutSound(remembered, seconds);
    remembered = -1;
    return 1;
}

// A music entry (sound types 3 and 4) sits on top of one of the first four channels.
std::int32_t IsMusicChannelBusy() {
    const Session::GameSoundState* state = Session::GameSoundState::Current();
    if (!Session::IsReady() || !state || !state->soundsEnabled)
        return 0;
    for (std::size_t c = 0; c < state->channels.size() && c < 4; ++c) {
        const Session::SoundChannel& channel = state->channels[c];
        if (!channel.entries.empty() && (channel.Top().type == 3 || channel.Top().type == 4))
            return 1;
    }
    return 0;
}

std::int32_t IsSoundPlaying(std::int32_t id) {
    return Session::IsSoundActive(id) ? 1 : 0;
}

// The value is the fade-out time of the sound.
void SetSoundInstanceVolume(std::int32_t id, float seconds) {
    Session::FadeOutSound(id, seconds);
}

constexpr NativeRow SoundPlayTable[] = {
    EventRow<PlaySoundWithMessage, Selection::Reset>(8064),
    Row<PlaySoundAt, Selection::Reset>(15800),
    Row<PlaySoundGetId, Selection::Reset>(15828),
    Row<PlaySoundEvent, Selection::Reset>(15821, Game0 | Game1),
    Row<PlaySoundOnStreamSlot, Selection::Reset>(15821, Game2),
    Row<PlaySlotSoundWithParameter, Selection::Reset>(15863, Game0 | Game1),
    Row<PlaySlotSound, Selection::Reset>(15863, Game2),
    Row<TryPlaySlotSound, Selection::Reset>(18002, Game2),
    Row<PlayExclusiveSound, Selection::Untouched>(18000, Game2),
    Row<ReleaseExclusiveSound, Selection::Untouched>(18001, Game2),
    Row<IsMusicChannelBusy, Selection::Untouched>(18008, Game2),
    Row<IsSoundPlaying, Selection::Untouched>(15829),
    Row<SetSoundInstanceVolume, Selection::Untouched>(15830),
};

} // namespace

NativeRows SoundPlayRows() {
    return SoundPlayTable;
}

} // namespace Engine::AI::Natives
