/*
 * Reads volume records, turns stored sound and voice ids into ones the audio session can use, and
 * manages the movie voice payload of a modifier. Both translations depend on the session's state
 * at the moment of the call, so the same id can give different results before and after it is
 * ready.
 */
#include "world/components/sound/SoundPayloads.h"

#include "audio/session/Session.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"

namespace Engine::World::Components {

bool ReadKeyedPairs(SectionCursor& cursor, VolumeRecord& volume) {
    // Reading through a copy leaves the caller's cursor in place on failure.
    SectionCursor probe = cursor;
    std::uint8_t shape = 0;
    if (!probe.U8(shape))
        return false;
    float values[6] = {};
    // Any other shape takes only its shape byte and still succeeds.
    const int count = shape == 1 ? 6 : shape == 2 ? 4 : 0;
    for (int i = 0; i < count; ++i)
        if (!probe.RawF32(values[i]))
            return false;
    volume.shape = shape;
    if (shape == 1) {
        for (int i = 0; i < 6; ++i)
            volume.values[i] = values[i];
    } else if (shape == 2) {
        for (int i = 0; i < 3; ++i)
            volume.values[i] = values[i];
        // The sphere's fourth float is its radius, kept in slot 6; slots 3 to 5 stay as they were.
        volume.values[6] = values[3];
    }
    cursor = probe;
    return true;
}

std::uint32_t TranslateSoundId(std::uint32_t id, bool packLoading) {
    // Tested first, so it applies during pack loading too: 0x1234 becomes 0xF0001234.
    if (!Audio::Session::IsReady())
        return id | 0xF0000000u;
    if (packLoading)
        return id;
    if (id == 0xFFFFFFFFu)
        return 0;
    return Audio::Session::KnowsEvent(id) ? id : 0;
}

std::uint32_t TranslateVoiceId(std::uint32_t id, int game, bool packLoading) {
    if (game == 0 || !Audio::Session::IsReady() || packLoading)
        return id;
    if (id == 0xFFFFFFFFu)
        return 0;
    if (game == 2)
        return id;
    return Audio::Session::KnowsEvent(id) ? id : 0;
}

void CreateSoundEmitter(Modifier* modifier, const MovieAudioVoiceSet* source) {
    if (!modifier)
        return;
    // The copy is finished before the old payload is replaced, so source may point into that
    // payload.
    auto payload = std::make_shared<MovieAudioVoiceSet>();
    if (source)
        *payload = *source;
    modifier->payload = std::move(payload);
    modifier->flags = ModifierActive;
}

void DestroySoundEmitter(Modifier* modifier) {
    if (!modifier || modifier->kind != 35 || !modifier->payload)
        return;
    const auto* set = PayloadAs<MovieAudioVoiceSet>(*modifier);
    // The cancel needs the set's id, so it must precede the reset.
    if (Audio::Session::IsReady())
        Audio::Session::CancelVoiceMessage(set->id);
    modifier->payload.reset();
}

} // namespace Engine::World::Components
