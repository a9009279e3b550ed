// The facades: each posts its command to the device thread and waits for the result. Arguments are copied
// into the command; frames are read through the caller's pointer while the caller waits.
#include "audio/output/DeviceOperations.h"
#include "audio/output/Output.h"
#include "audio/output/Service.h"

#include <algorithm>
#include <array>

namespace Engine::Audio::Output {

namespace {

// Turns calls from other threads into commands for the device thread. A facade checks what it can
// on the caller's thread, captures its arguments in a lambda and hands that to Post with two
// fallback results and one of these flags. Suspend, destroy and the group operation
// PauseAndRelease pass Waits, the others Refuses. A snapshot batch can leave a mark of mixer clock
// and command count, with which SnapshotsStillHold later answers on the caller's own thread,
// without posting a command.
constexpr bool Waits = true;
constexpr bool Refuses = false;

// A fixed-size copy of the caller's span, so that a command captures the entries themselves.
// Entries beyond Capacity are dropped without notice; a facade therefore checks the size first, or
// gives the list one place more than a group holds.
template <class Entry, std::size_t Capacity> struct SmallList {
    std::array<Entry, Capacity> entries{};
    std::size_t count = 0;

    explicit SmallList(std::span<const Entry> source) : count(std::min(source.size(), Capacity)) {
        std::copy_n(source.begin(), count, entries.begin());
    }
    // Points into this object's own array. The lambdas call View on the list they captured by
    // value, so the span stays valid while the command runs.
    std::span<const Entry> View() const { return {entries.data(), count}; }
};

} // namespace

Information QueryInformation() {
    return Post<Information>({}, {}, Refuses, [](Device& device) { return DescribeDevice(device); });
}

bool SetVirtualizationMode(std::int32_t mode) {
    return Post<bool>(false, false, Refuses,
                      [mode](Device& device) { return ApplyVirtualizationMode(device, mode); });
}

Handle CreateStream(std::int32_t channels, std::int32_t rate, std::int32_t sampleType, std::int32_t mode) {
    return Post<Handle>(0, 0, Refuses, [=](Device& device) {
        return CreateNativeStream(device, channels, rate, sampleType, mode);
    });
}

// The 16-bit and float overloads differ only in the sample tag, which must match the pointer's
// element type. Post gets two distinct values here, Invalid and NoRoom, where facades with other
// result types pass the same value twice.
Submission SubmitStreamFrames(Handle handle, const std::int16_t* frames, std::uint32_t frameCount) {
    return Post<Submission>(Submission::Invalid, Submission::NoRoom, Refuses, [=](Device& device) {
        return SubmitFrames(device, handle, frames, frameCount, SampleInt16);
    });
}

Submission SubmitStreamFrames(Handle handle, const float* frames, std::uint32_t frameCount) {
    return Post<Submission>(Submission::Invalid, Submission::NoRoom, Refuses, [=](Device& device) {
        return SubmitFrames(device, handle, frames, frameCount, SampleFloat32);
    });
}

bool EndStream(Handle handle) {
    return Post<bool>(false, false, Refuses,
                      [handle](Device& device) { return EndNativeStream(device, handle); });
}

bool ReopenStream(Handle handle) {
    return Post<bool>(false, false, Refuses,
                      [handle](Device& device) { return ReopenNativeStream(device, handle); });
}

bool AcquireVoiceSlot(Handle handle) {
    return Post<bool>(false, false, Refuses,
                      [handle](Device& device) { return AcquireSlot(device, handle); });
}

std::uint64_t FreeVoiceSlots() {
    return Post<std::uint64_t>(0, 0, Refuses, [](Device& device) { return FreeSlots(device); });
}

bool PlaySource(Handle handle) {
    return Post<bool>(false, false, Refuses, [handle](Device& device) {
        return TransportSource(device, handle, GroupOperation::Start);
    });
}

bool PauseSource(Handle handle) {
    return Post<bool>(false, false, Refuses, [handle](Device& device) {
        return TransportSource(device, handle, GroupOperation::Pause);
    });
}

bool StopSource(Handle handle) {
    return Post<bool>(false, false, Refuses, [handle](Device& device) {
        return TransportSource(device, handle, GroupOperation::Stop);
    });
}

bool SuspendSource(Handle handle) {
    return Post<bool>(false, false, Waits, [handle](Device& device) { return SuspendVoice(device, handle); });
}

bool DestroySource(Handle handle) {
    return Post<bool>(false, false, Waits, [handle](Device& device) { return DestroyVoice(device, handle); });
}

Snapshot QuerySnapshot(Handle handle) {
    return Post<Snapshot>({}, {}, Refuses,
                          [handle](Device& device) { return SnapshotStream(device, handle); });
}

bool QuerySnapshots(std::span<const Handle> handles, std::span<Snapshot> snapshots) {
    return SubmitAndQuerySnapshots({}, {}, handles, snapshots);
}

bool SubmitAndQuerySnapshots(std::span<const FrameSubmission> submissions, std::span<Submission> results,
                             std::span<const Handle> handles, std::span<Snapshot> snapshots,
                             SnapshotMark* mark) {
    // Reset before the size check, so that a refused call does not leave the mark of an earlier
    // batch in place.
    if (mark)
        *mark = SnapshotMark{};
    // The loops below index results and snapshots by the position in the other span, so unequal
    // sizes are refused before a command is posted.
    if (snapshots.size() != handles.size() || results.size() != submissions.size())
        return false;
    return Post<bool>(
        false, false, Refuses, [submissions, results, handles, snapshots, mark](Device& device) {
            // Frames go in first, so that the snapshots taken below can already count them. A
            // refused submission shows only in its own entry of results; the command goes on and
            // still returns true.
            for (std::size_t i = 0; i < submissions.size(); ++i) {
                const FrameSubmission& submission = submissions[i];
                results[i] = SubmitFrames(device, submission.handle, submission.frames, submission.frameCount,
                                          static_cast<std::uint32_t>(submission.sampleType));
            }
            // One clock for the whole batch: the streams the mixer has not moved since their last snapshot
            // answer without asking OpenAL again.
            const std::int64_t clock =
                device.compat.clock && !device.disconnected ? DeviceClock(device) : NativeVoice::NotPumped;
            // A mark needs a real clock reading, a command counter and, from the loop, a stream
            // that AloneCallbackStream accepts behind each handle. A single unknown handle is
            // enough to withhold it.
            bool repeatable = clock != NativeVoice::NotPumped && device.generation;
            for (std::size_t i = 0; i < handles.size(); ++i) {
                snapshots[i] = SnapshotStream(device, handles[i], clock);
                const auto found = device.voices.find(handles[i]);
                repeatable = repeatable && found != device.voices.end() && AloneCallbackStream(found->second);
            }
            if (mark && repeatable)
                *mark = SnapshotMark{clock, device.generation->load(std::memory_order_relaxed), true};
            return true;
        });
}

// True only when neither the mixer clock nor the command count has moved since the mark was made,
// so that the snapshots taken then can be used again. An unset mark, a call on the device thread,
// no running service or no clock query gives false.
bool SnapshotsStillHold(const SnapshotMark& mark) {
    if (!mark.valid || OnDeviceThread())
        return false;
    const std::shared_ptr<Service> service = RunningService();
    if (!service)
        return false;
    // The count first: a command that starts after it is read may change a stream, but then it also moves
    // the count seen by the next check; the clock read after it covers the mixer up to now.
    if (service->generation.load(std::memory_order_acquire) != mark.generation)
        return false;
    // Held across the query, so that the lock covers both the test of clockQuery and the use of
    // clockDevice.
    std::lock_guard lock(service->mutex);
    if (!service->clockQuery)
        return false;
    ALCint64SOFT clock = 0;
    service->clockQuery(service->clockDevice, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    // The second look at the count catches a command that moved it between the first look and the
    // clock query.
    return clock == mark.clock && service->generation.load(std::memory_order_acquire) == mark.generation;
}

bool ControlSources(std::span<const Handle> handles, std::int32_t operation) {
    // One handle is refused here although ControlGroup takes it. The upper bound has to be tested
    // before the list is made, which would cut a longer span short and control only part of it.
    if (handles.size() < 2 || handles.size() > GroupCapacity)
        return false;
    const SmallList<Handle, GroupCapacity> list(handles);
    return Post<bool>(
        false, false, operation == GroupOperation::PauseAndRelease,
        [list, operation](Device& device) { return ControlGroup(device, list.View(), operation); });
}

bool CreateGroup(std::span<const Handle> members, std::span<const Handle> joiners, double seconds) {
    // More than a group holds is refused by the command; the lists carry one more entry to show it.
    const SmallList<Handle, GroupCapacity + 1> memberList(members);
    // Each list may fit on its own while the two together do not; JoinGroup tests the sum.
    const SmallList<Handle, GroupCapacity + 1> joinerList(joiners);
    return Post<bool>(false, false, Refuses, [memberList, joinerList, seconds](Device& device) {
        return JoinGroup(device, memberList.View(), joinerList.View(), seconds);
    });
}

bool HandOverStreams(std::span<const HandOverPair> pairs, double seconds) {
    const SmallList<HandOverPair, GroupCapacity + 1> list(pairs);
    return Post<bool>(false, false, Refuses,
                      [list, seconds](Device& device) { return HandOver(device, list.View(), seconds); });
}

bool SetSourceParameters(Handle handle, const SourceParameters& parameters) {
    return Post<bool>(false, false, Refuses, [handle, parameters](Device& device) {
        return ApplyParameters(device, handle, parameters);
    });
}

bool SetSourceParametersBatch(std::span<const ParameterUpdate> updates) {
    // Too long a batch is refused whole, not cut to the list's capacity; an empty one posts
    // nothing.
    if (updates.empty() || updates.size() > GroupCapacity)
        return false;
    const SmallList<ParameterUpdate, GroupCapacity> list(updates);
    return Post<bool>(false, false, Refuses,
                      [list](Device& device) { return ApplyParameterBatch(device, list.View()); });
}

bool SetListener(const ListenerParameters& listener) {
    return Post<bool>(false, false, Refuses,
                      [listener](Device& device) { return ApplyListener(device, listener); });
}

bool SetEnvironment(const EnvironmentParameters& environment) {
    return Post<bool>(false, false, Refuses,
                      [environment](Device& device) { return ApplyEnvironment(device, environment); });
}

} // namespace Engine::Audio::Output
