// The records of the playback service that its callers pass and read: what an instance plays and how it
// ranks, its limits, and the status, per-part status and segment events the playback thread publishes.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/output/Records.h"

#include <cstdint>
#include <vector>

namespace Engine::Audio::Playback {

// Instance states; parts use the same numbers.
namespace State {
inline constexpr std::int32_t Created = 1;
inline constexpr std::int32_t Waiting = 2;
inline constexpr std::int32_t Starting = 3;
inline constexpr std::int32_t Playing = 4;
inline constexpr std::int32_t Paused = 5;
inline constexpr std::int32_t Finished = 6;
inline constexpr std::int32_t Stopped = 7;
inline constexpr std::int32_t Failed = 8;

inline bool Ended(std::int32_t state) {
    return state == Finished || state == Stopped || state == Failed;
}
} // namespace State

// Result codes of failed parts and instances.
namespace Result {
inline constexpr std::int32_t None = 0;
inline constexpr std::int32_t NoAudioOrRefused =
    1; // refused parameters, an empty loop pass or cycle, a failed command
inline constexpr std::int32_t DecodeFailed = 2;
inline constexpr std::int32_t OutputFailed = 3;
} // namespace Result

struct ServiceLimits {
    std::uint64_t maxReservedParts = 1024;
    std::uint64_t maxQueuedCommands = 256;
    std::uint64_t maxSourcesPerPart = 256;
    std::uint64_t residentBudgetBytes = 0x4000000;
};

// How an instance ranks for the output's active slots; without `present` the other fields count as 0.
struct InstanceParameters {
    std::int32_t priority = 0;
    float levelDb = 0.0f;
    std::uint64_t order = 0;
    bool present = false;
};

// One part: its sources played one after another, its loop, its gain and an optional format change.
struct PartSpec {
    std::vector<Assets::PartSource> sources;
    std::uint64_t loopStartIndex = 0;
    std::uint64_t loopCount = 0;
    bool loopCountLimited = false;
    bool looping = false;
    float gain = 1.0f;
    std::uint32_t channelsOverride = 0;
    std::uint32_t rateOverride = 0;
    bool formatOverride = false;
};

// A part with the parameters of its output stream, as the creations take it.
struct PartRequest {
    PartSpec spec;
    Output::SourceParameters parameters;
};

struct PartStatus {
    std::int32_t state = 0;
    std::int32_t result = 0;
    std::uint64_t framesProduced = 0;
    std::uint64_t framesQueued = 0;
    std::uint64_t framesPlayed = 0;
    double secondsPlayed = 0.0;
    std::uint64_t starts = 0;
    double position = 0.0;
    double timelinePosition = 0.0;
    std::uint64_t segment = 0;
    bool endQueued = false;

    bool operator==(const PartStatus&) const = default;
};

// The same fields with the instance-wide meanings.
using InstanceStatus = PartStatus;

// The end of one segment of a sequence instance: kind 0 once every part has produced its data, kind 1
// once every part has been heard up to that end. One entry per part in each list.
struct SequenceEvent {
    std::uint64_t segment = 0;
    std::int32_t kind = 0;
    std::vector<std::uint64_t> switchFrames;
    std::vector<std::uint64_t> startFrames;
    std::vector<std::uint64_t> lengthFrames;
    std::vector<std::uint32_t> rates;
};

using SegmentMark = SequenceEvent;

} // namespace Engine::Audio::Playback
