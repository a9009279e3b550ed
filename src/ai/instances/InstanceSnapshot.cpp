/*
 * Restores a script's tracks and selected variable bytes from a rewind recording. The byte version
 * splits a flat recording into pointers and variable data and passes them to the other version,
 * which checks every range before it writes.
 */
#include "ai/instances/InstanceSnapshot.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"

#include <cstring>
#include <stdexcept>

namespace Engine::AI {
namespace {

// A recording starts with five resume nodes followed by five code blocks: 80 bytes where a pointer
// takes 8.
constexpr std::size_t RecordedPointersBytes = 2 * TrackCount * sizeof(void*);

} // namespace

void RestoreInstanceSnapshot(Instance* instance, const InstanceSnapshot& snapshot) {
    if (!instance || !instance->model)
        return;
    static const std::vector<RewindRange> none;
    const VariableSet* set = instance->model->variableSet;
    const std::vector<RewindRange>& ranges = set ? set->rewindRanges : none;
    const std::uint64_t live = instance->liveVariables.size();
    std::uint64_t total = 0;
    for (const RewindRange& range : ranges) {
        // Subtracting from the live size avoids an overflow that adding offset and length could
        // cause. With 100 live bytes, offset 90 and length 20, 20 exceeds the remaining 10 and the
        // range is refused. The first test keeps the subtraction from going below zero.
        if (range.offset > live || range.length > live - range.offset)
            throw std::runtime_error("AI rewind range exceeds instance variables");
        total += range.length;
    }
    if (total != snapshot.saved.size())
        throw std::runtime_error("AI rewind snapshot does not match variable ranges");

    // Writing starts only here, after the last check that can throw.
    instance->resume = snapshot.resume;
    instance->tracks = snapshot.tracks;
    std::size_t at = 0;
    for (const RewindRange& range : ranges) {
        // The saved bytes have no gaps, so `at` moves by each range's length while the target
        // jumps to the range's own offset.
        if (range.length != 0)
            std::memcpy(instance->liveVariables.data() + range.offset, snapshot.saved.data() + at,
                        range.length);
        at += range.length;
    }
}

void RestoreInstanceSnapshot(Instance& instance, std::span<const std::uint8_t> recorded) {
    if (!instance.model)
        return;
    // Without this check the copies and the subspan below would reach past the end of a short
    // recording.
    if (recorded.size() < RecordedPointersBytes)
        throw std::runtime_error("AI rewind snapshot does not match variable ranges");
    InstanceSnapshot snapshot;
    // Copied as bytes, since a byte span promises no pointer alignment. The order, resume nodes
    // before code blocks, must match the recording.
    std::memcpy(snapshot.resume.data(), recorded.data(), sizeof(snapshot.resume));
    std::memcpy(snapshot.tracks.data(), recorded.data() + sizeof(snapshot.resume), sizeof(snapshot.tracks));
    snapshot.saved = recorded.subspan(RecordedPointersBytes);
    RestoreInstanceSnapshot(&instance, snapshot);
}

} // namespace Engine::AI
