// The live action state: the current evaluation, the step replay view and the time-stamped history of
// changed evaluations that the fixed steps consume.
#pragma once

#include "input/Actions.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace Engine::Input {

struct RecordedSnapshot {
    std::int64_t time = 0; // microseconds on the Clock::NowMicros time line
    InputSnapshot snapshot;
};

// Recorded evaluations, oldest first. Bounded: when full, the two oldest records are merged, so a
// long stretch without fixed steps (a long load, a stalled window) cannot grow it without limit.
class SnapshotHistory {
public:
    static constexpr std::size_t Limit = 1024;

    void Append(std::int64_t time, const InputSnapshot& snapshot);
    bool Empty() const { return records_.empty(); }
    std::size_t Size() const { return records_.size(); }
    const RecordedSnapshot& Oldest() const { return records_.front(); }
    void RemoveOldest() { records_.pop_front(); }
    // Removes every record and releases the storage.
    void Clear();
    const std::deque<RecordedSnapshot>& Records() const { return records_; }

private:
    std::deque<RecordedSnapshot> records_;
};

struct ActionState {
    InputSnapshot current;  // the live evaluation
    InputSnapshot replay;   // what code inside a fixed step reads
    InputSnapshot stepBase; // the replay snapshot as the previous step left it
    SnapshotHistory history;
    std::int64_t lastRecordTime = 0;
    std::int64_t stepTime = 0;
    std::int32_t stepDepth = 0;
};

// A stand-alone value of the action state, used to reset the live one.
struct InputStateBackup : ActionState {
    // An empty value: three zero snapshots, an empty history, counters 0.
    static void Init(InputStateBackup& backup);
};

// The one live action state (main thread only).
ActionState& GlobalActionState();

// Copies the backup's snapshots and counters into the live state and moves its history over (the live
// history is cleared first, the backup's is left empty). Returns the live state.
ActionState& RestoreInputState(InputStateBackup& backup);

// Resets the live action state from an empty backup.
void ResetActionState();

// Evaluates all actions from the device state and the bindings, updates the current snapshot and
// records the evaluation in the history when it changed.
void UpdateActions(std::int64_t time, float motionX, float motionY);

} // namespace Engine::Input
