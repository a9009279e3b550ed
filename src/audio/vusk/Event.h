// One node of an event graph, the same record for all three formats. The request scheduler runs it; the
// fields a node type does not use keep their defaults.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Audio::Vusk {

enum class NodeType : std::uint32_t {
    Play = 1,
    StopEvent = 2,
    StopAll = 3,
    Sequence = 4,
    PlayPitchInput = 5,
    PlayVolumeInput = 6,
    PlayPanInput = 7,
    Environment = 8,
    PlayChosenInputs = 9,
    Level = 10,
    Switch = 11,
};

struct Event {
    std::uint32_t eventId = 0; // an event's entry node is the first record with its id
    std::uint32_t nodeType = 0;
    // Play nodes: item index; types 2 and 4: target event index; 8: preset id; 10: selector; 11: live flag.
    std::uint32_t index = 0;
    std::int32_t fadeTime = 0; // 16.16 s; -1.0 selects a project default
    std::uint32_t fadeCurve = 0;
    std::int32_t pitchVariation = 0;  // 16.16
    std::int32_t pitchInputScale = 0; // 16.16
    std::int32_t basePitch = 0;       // 16.16; types 5 and 9: the pitch input's offset
    bool pitchInputEnabled = false;
    std::int32_t volumeInputScale = 0;  // 16.16
    std::int32_t volumeInputOffset = 0; // 16.16
    bool volumeInputEnabled = false;
    std::int32_t panInputScale = 0;  // 16.16
    std::int32_t panInputOffset = 0; // 16.16
    bool panInputEnabled = false;
    std::array<std::int32_t, 4> distance{}; // 16.16; -2 the project's default, -1 none
    std::int32_t nextIndex = -1;
    bool doNotWait = false;
    bool allEvents = false;
    std::int32_t switchVariableId = 0;
    std::int32_t defaultTargetIndex = -1;
    std::int32_t caseTableOffset = 0; // in the bank's resident payload
    std::int32_t caseCount = 0;
    std::int32_t targetValue = 0; // 16.16
    std::int32_t layerIndex = -1;
    std::int32_t themeId = 0;
    std::int32_t priority = 0;
    bool fadeOutAllowed = false;
    bool liveParameters = false;
    bool gameValuesEnabled = false;
    bool sharePlaybackKey = false;
    bool allowsPlayFlag2 = false;
    bool allowsPlayFlag0 = false;
    bool extraFlag = false; // formats 1 and 2
    std::uint32_t layerValueMask = 0;
    std::uint32_t layerFlagMask = 0;
    std::uint32_t gameValueMaskFirst = 0;
    std::uint32_t gameValueMaskLater = 0;

    friend bool operator==(const Event&, const Event&) = default;
};

// Decodes one event record of the format; false (out unchanged) for an unknown format, fewer bytes than
// a record, or a node type outside 1 to 11.
bool DecodeEvent(std::uint32_t format, const std::uint8_t* record, std::size_t available, Event& out);

} // namespace Engine::Audio::Vusk
