// One sounding instance on the playback thread: its part players, its ranking, the state commands asked
// for, and the timeline of a grouped instance (a lockstep cycle) or a sequence instance (segments played
// one after another without a gap). Only the playback thread touches it; the other threads see it through
// its publication.
#pragma once

#include "audio/playback/PartPlayer.h"
#include "audio/playback/Publication.h"
#include "audio/playback/Records.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Engine::Audio::Playback {

struct Segment {
    std::uint64_t segmentNumber = 0;
    std::vector<PartEntry> parts;
    std::vector<std::unique_ptr<PartPlayer>> players; // successors prepared for a format change
};

struct Instance {
    static constexpr std::uint32_t MaxRepeatsPerStep = 256;
    // Passes that a join or hand-over may be refused, with no stream lost, before the instance gives up.
    static constexpr std::uint32_t MaxRefusedJoinPasses = 256;

    Instance() = default;
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void Step();
    bool ControlStreams(std::int32_t operation);
    void StopAll(std::int32_t state, std::int32_t result);
    bool AnyStreamLost();
    bool StartSuccessors();
    bool PrepareHandover(Segment& segment);
    // Throws std::runtime_error "Timeline sample grids cannot be represented" when the grid would overflow.
    void AddGridRate(std::uint32_t rate);
    bool RestartCycle();
    bool AdvanceSequence();
    void Publish();

    // Parts of one kind that have not ended.
    std::uint64_t LiveParts() const;
    // Slots the instance needs to play.
    std::uint64_t SlotNeed() const;
    // A join or hand-over the output refused with every stream alive; ends the instance when that goes on.
    void NoteRefusedJoin();

    std::uint64_t key = 0;
    std::vector<std::unique_ptr<PartPlayer>> parts;
    std::uint64_t partCount = 0;
    std::vector<Output::Handle> handles;
    std::shared_ptr<Publication> publication;
    InstanceParameters parameters;
    std::int32_t requested = State::Created;
    InstanceStatus status{State::Created};
    bool admitted = false;
    std::int32_t mode = 0;

    std::uint64_t cyclesDone = 0;
    std::uint64_t cycleFrames = 0;
    std::uint32_t cycleRate = 0;
    std::uint64_t cycleDataFrames = 0;
    std::deque<Segment> pendingSegments;
    std::deque<SegmentMark> marks;
    std::uint64_t currentSegment = 0;
    std::uint64_t gridRate = 1;
    std::uint64_t segmentStart = 0;
    std::uint64_t segmentEnd = 0;
    std::uint64_t partsAddedAt = 0;
    std::array<double, 8> timelineOffsets{};
    bool segmentEndReported = false;
    bool sequenceEnded = false;
    bool sequenceMode = false;
    std::uint32_t refusedJoinPasses = 0;

private:
    void PositionPair(const PartPlayer& part, PartStatus& entry) const;
    // Whether a publication would repeat the last one word for word: an instance of plain parts (no
    // sequence, no restart cycle) whose parts' statuses, request and admission are what was published.
    bool RepeatsLastPublication() const;

    // What the last publication of plain parts was made from; publishedParts is empty otherwise.
    std::vector<PartStatus> publishedParts;
    std::int32_t publishedRequested = State::Created;
    bool publishedAdmitted = false;
    bool publishedOnce = false;
};

void DestroyInstance(std::unique_ptr<Instance>& instance);

// Frames at the rate for a grid position, rounded up: ceil(position / (grid / rate)).
std::uint64_t GridFrames(std::uint64_t position, std::uint64_t grid, std::uint32_t rate);

} // namespace Engine::Audio::Playback
