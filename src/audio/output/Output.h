// The audio output service: the one owner of the OpenAL Soft device, which it drives from its own device
// thread. Everything else reaches the device through the facades below: each posts a command to the
// service's queue of at most 128 and waits for its result. Without a running service (or while it stops)
// a facade returns its fallback at once; with a full queue most facades return their fallback instead of
// waiting (SuspendSource and DestroySource, and ControlSources with PauseAndRelease, wait for room).
// Facades may be called from any thread but the device thread: there they log an error and fall back.
#pragma once

#include "audio/output/Records.h"
#include "audio/output/Settings.h"

#include <cstdint>
#include <span>
#include <string>

namespace Engine::Audio::Output {

// Starts the service with its device thread and waits until the device is open. False with the error
// text set when a service already runs ("Audio output is already initialized") or the device cannot be
// opened; a failed start leaves nothing running.
bool StartService(const Settings& settings, std::string& error);
// Stops the service: runs every command still queued, then closes the device and joins the thread.
void StopService();
bool IsRunning();

// Device information; the fallback has connection 0 and every field zero or empty.
Information QueryInformation();
// Resets the device with a new HRTF request: 0 auto, 1 full, 2 none.
bool SetVirtualizationMode(std::int32_t mode);

// A new stream: 1 or 2 channels, a rate in Hz, SampleInt16 or SampleFloat32, CallbackMode or
// QueuedMode. 0 when refused.
Handle CreateStream(std::int32_t channels, std::int32_t rate, std::int32_t sampleType, std::int32_t mode);
// Interleaved frames; the overload must match the stream's sample type.
Submission SubmitStreamFrames(Handle handle, const std::int16_t* frames, std::uint32_t frameCount);
Submission SubmitStreamFrames(Handle handle, const float* frames, std::uint32_t frameCount);
// No more frames will come: the stream finishes once it has played what was written.
bool EndStream(Handle handle);
// Takes frames again after EndStream (queued streams only).
bool ReopenStream(Handle handle);
Snapshot QuerySnapshot(Handle handle);
// The snapshots of several streams in one round trip to the device thread; snapshots is as long as
// handles. False, with nothing written, when the service is absent or its queue is full.
bool QuerySnapshots(std::span<const Handle> handles, std::span<Snapshot> snapshots);
// Submits frames to several streams, in order, then takes the snapshots of several streams, in one round
// trip: results is as long as submissions, snapshots as handles. False, with nothing done, when the
// service is absent or its queue is full.
// With a mark, it is set to when the snapshots were taken (invalid when they cannot be known to repeat).
bool SubmitAndQuerySnapshots(std::span<const FrameSubmission> submissions, std::span<Submission> results,
                             std::span<const Handle> handles, std::span<Snapshot> snapshots,
                             SnapshotMark* mark = nullptr);
// True when the snapshots of a batch with a valid mark still hold: the device thread has run no command
// since it and the mixer has not moved the device clock, so a new batch without submissions would
// report the same. Reads the clock itself, without a round trip to the device thread.
bool SnapshotsStillHold(const SnapshotMark& mark);

bool AcquireVoiceSlot(Handle handle);
std::uint64_t FreeVoiceSlots();
bool PlaySource(Handle handle);
bool PauseSource(Handle handle);
// Stops the source; it keeps its active slot until it is suspended or destroyed.
bool StopSource(Handle handle);
// Pauses the source and gives back its active slot.
bool SuspendSource(Handle handle);
bool DestroySource(Handle handle);

// 2 to 8 handles and a GroupOperation; the handles become one group that stays together.
bool ControlSources(std::span<const Handle> handles, std::int32_t operation);
// Joins queued streams to a group (or to the one member) so that their first frames sound when the group
// reaches the time in seconds.
bool CreateGroup(std::span<const Handle> members, std::span<const Handle> joiners, double seconds);

struct HandOverPair {
    Handle outgoing = 0;
    Handle successor = 0;
};
// 1 to 8 pairs: each outgoing stream, ended at the time in seconds, continues with its successor; the
// outgoing handle names the successor from then on and the successor's own handle is gone.
bool HandOverStreams(std::span<const HandOverPair> pairs, double seconds);

bool SetSourceParameters(Handle handle, const SourceParameters& parameters);
// 1 to 8 updates, checked together before any is applied.
bool SetSourceParametersBatch(std::span<const ParameterUpdate> updates);
bool SetListener(const ListenerParameters& listener);
bool SetEnvironment(const EnvironmentParameters& environment);

} // namespace Engine::Audio::Output
