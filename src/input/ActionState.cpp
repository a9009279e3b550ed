#include "input/ActionState.h"

namespace Engine::Input {

void SnapshotHistory::Append(std::int64_t time, const InputSnapshot& snapshot) {
    if (records_.size() >= Limit) {
        // Fold the oldest record into the next: the newer state wins, the edges are united and the
        // motion summed, so a tap that happened long ago still reads as a press and a release.
        const RecordedSnapshot oldest = records_.front();
        records_.pop_front();
        InputSnapshot& next = records_.front().snapshot;
        next.pressed |= oldest.snapshot.pressed;
        next.released |= oldest.snapshot.released;
        next.lookDeltaX += oldest.snapshot.lookDeltaX;
        next.lookDeltaY += oldest.snapshot.lookDeltaY;
    }
    records_.push_back(RecordedSnapshot{time, snapshot});
}

void SnapshotHistory::Clear() {
    records_.clear();
    records_.shrink_to_fit();
}

void InputStateBackup::Init(InputStateBackup& backup) {
    backup.current = InputSnapshot{};
    backup.replay = InputSnapshot{};
    backup.stepBase = InputSnapshot{};
    backup.history.Clear();
    backup.lastRecordTime = 0;
    backup.stepTime = 0;
    backup.stepDepth = 0;
}

ActionState& GlobalActionState() {
    static ActionState state;
    return state;
}

ActionState& RestoreInputState(InputStateBackup& backup) {
    ActionState& live = GlobalActionState();
    live.current.CopyFrom(backup.current);
    live.replay.CopyFrom(backup.replay);
    live.stepBase.CopyFrom(backup.stepBase);
    live.history.Clear();
    live.history = std::move(backup.history);
    backup.history.Clear();
    live.lastRecordTime = backup.lastRecordTime;
    live.stepTime = backup.stepTime;
    live.stepDepth = backup.stepDepth;
    return live;
}

void ResetActionState() {
    InputStateBackup backup;
    InputStateBackup::Init(backup);
    RestoreInputState(backup);
}

} // namespace Engine::Input
