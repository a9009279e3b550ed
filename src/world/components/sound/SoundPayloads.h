// Four small kinds whose whole life the modifier code handles: the object link (kind 7), the spatial
// sound controller (kind 15), kind 16's parameter record and the movie audio voice set (kind 35).
#pragma once

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

struct Modifier;
class SectionCursor;

// Kind 7.
struct ObjectLink {
    std::uint32_t mode = 2;
    std::int32_t linkId = -1;
    vur::ziz::GameObject* linked = nullptr;
    std::int32_t childSlot = -1;
    std::uint32_t value = 0x40A00000u; // 5.0f
};

// A sound volume in the owner's frame: shape 1 a box (values 1-3 its maximum, 4-6 its minimum corner),
// shape 2 a sphere (values 1-3 its centre, value 7 its radius), any other shape none.
struct VolumeRecord {
    std::uint8_t shape = 0;
    float values[7] = {};
};

// Kind 15. Mode word bit 4: side mode. Run-time bits 0, 5 and 6 (SoundRunBits).
struct SpatialSoundController {
    std::uint32_t mode = 0;
    std::vector<std::uint32_t> firstIds, firstValues;
    std::vector<std::uint32_t> secondIds, secondValues;
    VolumeRecord firstVolume;
    VolumeRecord secondVolume;
};

inline constexpr std::uint32_t SoundRunBits = 0x61;
inline constexpr std::uint32_t SoundFirstListPlayed = 0x1;
inline constexpr std::uint32_t SoundSideMode = 0x10;

// Kind 16.
struct Kind16Record {
    std::uint32_t mode = 256;
    std::uint32_t values[9] = {0, 1, 0x41200000u /*10.0f*/, 0x3F000000u /*0.5f*/, 0, 300, 50, 0x3F000000u, 0};
    std::uint8_t reserved[256] = {};
};

// Kind 35.
struct MovieAudioVoiceSet {
    std::uint32_t id = 0;
    std::vector<std::uint32_t> voiceIds;
};

// Reads one volume record: a shape byte, then six floats (box) or four (sphere), taken as they are. False
// when the bytes run out; the record then keeps its values.
bool ReadKeyedPairs(SectionCursor& cursor, VolumeRecord& volume);

// Kind-15 and kind-35 id translation for the running game, the audio session and the loader's pack flag.
std::uint32_t TranslateSoundId(std::uint32_t id, bool packLoading);
std::uint32_t TranslateVoiceId(std::uint32_t id, int game, bool packLoading);

// Makes the kind-35 payload (a copy of the source's id and list, or empty) in place of the previous one;
// the flag word becomes active alone.
void CreateSoundEmitter(Modifier* modifier, const MovieAudioVoiceSet* source);
// For a kind-35 modifier with a payload: cancels its set's voice message when the audio session is ready,
// then frees the payload. Other kinds: nothing.
void DestroySoundEmitter(Modifier* modifier);

} // namespace Engine::World::Components
