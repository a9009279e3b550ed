// The record through which the playback thread publishes an instance's status to the other threads, and
// through which they mark it released or inaudible. Public operations read and write only this, never
// the instance itself.
#pragma once

#include "audio/playback/Records.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Engine::Audio::Playback {

struct PartFormat {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
};

struct Publication {
    std::atomic<bool> released{false};
    std::atomic<bool> audible{true};
    std::mutex mutex; // guards every field below
    InstanceStatus status{State::Created};
    std::vector<PartStatus> parts; // empty until the first publication
    std::uint64_t partCount = 0;

    // Sequence instances only.
    bool sequence = false;
    std::vector<PartFormat> partFormats;
    std::vector<SequenceEvent> events;
    std::uint64_t lastSegment = 0;
    std::uint64_t segmentsUntaken = 0;
    std::uint64_t segmentsQueued = 0;
    bool closed = false;
};

} // namespace Engine::Audio::Playback
