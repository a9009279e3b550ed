// Kind-47 sections (effect sets) for modifier-chain fixtures: an effect set described as lists of
// entries and timelines, written in a version (0: track-0 keys of 8 bytes), a layout (full: 128 pad bytes
// after every entry and timeline header) and a game (the third game carries the spawn count and the
// spawn entries from version 2 on).
//
//   EffectSetFixture set;
//   set.emitters.push_back({.id = 1, .sourceKey = 0x10});
//   set.timelines.push_back({.id = 7, .emitterKeys = {{1, 0.0f, 2.0f}}});
//   chain.Section(47, WriteEffectSet(set, /*version=*/1, /*full=*/true, /*game=*/1));
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

struct EffectSetEmitter {
    std::uint32_t id = 0;
    std::uint32_t targetSlot = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
    std::array<float, 3> offset{};
    std::array<float, 3> angles{};
    std::uint32_t sourceKey = 0;
};

struct EffectSetElement {
    std::uint32_t id = 0;
    std::int32_t listIndex = 0;
    std::int32_t elementIndex = 0;
    std::uint32_t flags = 0;
    std::int32_t startAlpha = 0;
    std::int32_t endAlpha = 255;
    float duration = 1.0f;
};

struct EffectSetSpawn {
    std::uint32_t id = 0;
    std::uint32_t targetSlot = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
    std::array<float, 3> offset{};
    std::array<float, 3> angles{};
    std::uint32_t templateKey = 0;
    std::uint8_t fadeEnabled = 0;
    float fadeIn = 0.0f, hold = 0.0f, fadeOut = 0.0f;
};

struct EffectSetKey {
    std::uint32_t entryId = 0;
    float start = 0.0f;
    float length = 0.0f; // not written for element keys, nor for emitter keys in version 0
};

struct EffectSetTimeline {
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::vector<EffectSetKey> emitterKeys;
    std::vector<EffectSetKey> elementKeys;
    std::vector<EffectSetKey> spawnKeys;
};

struct EffectSetFixture {
    std::vector<EffectSetEmitter> emitters;
    std::vector<EffectSetElement> elements;
    std::vector<EffectSetSpawn> spawns;
    std::vector<EffectSetTimeline> timelines;
};

// Whether a section of this version in this game carries the spawn count (and spawn entries).
bool EffectSetHasSpawns(std::uint32_t version, int game);
// The section bytes; spawn entries and keys are written only where the game and version carry them.
std::vector<std::uint8_t> WriteEffectSet(const EffectSetFixture& set, std::uint32_t version, bool full,
                                         int game);

} // namespace Karnwick::Testing
