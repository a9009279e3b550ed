// The FX controller's burst record (kind 28, sub-kind 1): when a script asks for it, up to four particle
// objects emit at four points around the owner, and after a set time the owner's visual is switched off.
// Also the section reader of the kind-37 material-pass record (the value animator).
#pragma once

#include "resources/Handles.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {
struct ValueAnimator;
}

namespace Engine::FX::Burst {

struct Record {
    // The FX controller's selector word; scripts find the record by it.
    std::uint32_t selector = 0;
    Resource::References::HandlePtr objects[4];
    // Offsets from the owner's translation.
    float points[4][3] = {};
    // Seconds from the burst until the owner's visual is switched off.
    float duration = 0.0f;
    std::uint8_t requests[3] = {};
    std::uint8_t fire = 0;
    double burstTime = 0.0;
    std::uint8_t pending = 0;
};

// All zero but the selector word.
Record Create(std::uint32_t selector);

// Reads the sub-kind part of a kind-28 section of version `version` at cursor: three object keys and the
// duration, from version 9 three points, from version 10 a fourth key and point. Every float must be
// finite. On success advances the cursor and gives the four keys (the fourth is 0 below version 10); on
// failure the record and the cursor stay as they were.
bool ReadSection(Record& record, std::uint32_t version, const std::uint8_t*& cursor, const std::uint8_t* end,
                 std::uint32_t (&keys)[4]);

// The per-step burst logic for the owner at game time `time` (seconds): a pending request makes the live
// particle objects emit, and once `duration` has passed the owner's visual is switched off.
void Update(Record& record, vur::ziz::GameObject* owner, double time);

} // namespace Engine::FX::Burst

namespace Engine::World::Components {

// Reads a kind-37 section into the value animator: value, the two flags, and the variant of its type in
// p0-p5, period and current, with mode = type + 1 (0 for a type without variant). Every float must be
// finite. False, with the record and the cursor unchanged, for a short or rejected section.
bool ReadKind37Section(ValueAnimator& record, const std::uint8_t*& cursor, const std::uint8_t* end);

} // namespace Engine::World::Components
