// What the device thread does: the commands behind the facades and the steps they share. Device thread
// only; every function takes the thread's device state.
#pragma once

#include "audio/output/Device.h"
#include "audio/output/Output.h"

#include <cstdint>
#include <span>
#include <string>

namespace Engine::Audio::Output {

// Device: opening, information, virtualization, release, and the pump between commands.
bool OpenDevice(Device& device, const Settings& settings, std::string& error);
void ReleaseDevice(Device& device);
Information DescribeDevice(Device& device);
bool ApplyVirtualizationMode(Device& device, std::int32_t mode);
// Retires played-out hand-over sources, feeds and refills playing streams, serves their groups and
// starts scheduled sources that are due; also notices a disconnected device.
void PumpSources(Device& device);
// The context attributes for a virtualization mode, terminated by 0.
std::vector<ALCint> ContextAttributes(const Device& device, std::int32_t mode);

// Sources, handles and active slots.
NativeVoice* FindVoice(Device& device, Handle handle);
Handle NextHandle();
bool AcquireSlot(Device& device, Handle handle);
std::uint64_t FreeSlots(const Device& device);
// Play (GroupOperation::Start), pause or stop one source, or its whole group.
bool TransportSource(Device& device, Handle handle, std::int32_t operation);
bool SuspendVoice(Device& device, Handle handle);
bool DestroyVoice(Device& device, Handle handle);
// Stops and deletes the record's OpenAL objects (its retiring record's first) and resets it.
void ReleaseVoice(NativeVoice& voice);

// Streams.
Handle CreateNativeStream(Device& device, std::int32_t channels, std::int32_t rate, std::int32_t sampleType,
                          std::int32_t mode);
Submission SubmitFrames(Device& device, Handle handle, const void* frames, std::uint32_t frameCount,
                        std::uint32_t sampleType);
bool EndNativeStream(Device& device, Handle handle);
bool ReopenNativeStream(Device& device, Handle handle);
// The stream's refreshed state and position. With the device clock read for this snapshot (NotPumped
// for none), a callback stream on its own that a snapshot refreshed at that same clock is not refreshed
// again.
Snapshot SnapshotStream(Device& device, Handle handle, std::int64_t clock = NativeVoice::NotPumped);
// A callback stream on its own (no group, no scheduled start, no hand-over): only the mixer and commands
// on its handle change what its snapshot reports.
bool AloneCallbackStream(const NativeVoice& voice);
// Turns OpenAL's view of the source into the stream's state and position; returns the refreshed state
// (starved and finished included). With restart allowed, an ungrouped stream that should play and has
// data is started again.
std::int32_t RefreshStream(Device& device, NativeVoice& voice, bool restartAllowed);
// Frames a submission may add now, for a refreshed state.
std::int32_t StreamRoom(const NativeStream& stream, std::int32_t refreshedState);
// Queued mode: moves pending frames into queued OpenAL buffers up to the target frame.
bool RefillStream(Device& device, NativeVoice& voice, std::uint64_t target);
// Callback mode: what OpenAL's mixer (or the pump standing in for it) pulls from the ring.
ALsizei MixerCallback(ALvoid* stream, ALvoid* samples, ALsizei bytes);
// Callback mode without OpenAL callback buffers: readies the feed buffers before the source is played.
bool PrimeCallbackFeed(NativeVoice& voice);
// Callback mode without OpenAL callback buffers: recycles played buffers of a playing or paused source (in
// the OpenAL state given) and fills them again; false on an OpenAL error.
bool FeedCallbackStream(NativeVoice& voice, ALint sourceState);
// The source's offset in frames since its own offset 0, fractional.
double SourceOffset(const NativeVoice& voice);

// Groups, joins and hand-overs.
inline std::span<const Handle> MemberHandles(const NativeGroup& group) {
    return {group.members.data(), static_cast<std::size_t>(group.count)};
}
bool ControlGroup(Device& device, std::span<const Handle> handles, std::int32_t operation);
bool JoinGroup(Device& device, std::span<const Handle> members, std::span<const Handle> joiners,
               double seconds);
bool HandOver(Device& device, std::span<const HandOverPair> pairs, double seconds);
bool ServeGroup(Device& device, NativeGroup& group);
std::uint64_t GroupLimit(Device& device, const NativeGroup& group);
// The greatest common divisor of the device frequency and the rates: a member's granule is its rate over it.
std::uint64_t StepDivisor(const Device& device, std::span<const std::uint32_t> rates);
// The record a chain's start is placed against: the cached outgoing source of a hand-over, or the anchor
// handle's record (its retiring one while its own start is pending). Null when it is gone.
NativeVoice* ResolveAnchor(Device& device, const StartChain& chain);
// Places the start of a stream with a valid chain against its anchor.
bool ScheduleStart(Device& device, NativeVoice& voice, bool prepareOnly);
bool RescheduleGroup(Device& device, NativeGroup& group);
bool RescheduleChains(Device& device);
// Starts, together, the streams whose emulated scheduled start is due.
bool StartDueStreams(Device& device);
// The device clock in nanoseconds (ALC_SOFT_device_clock), 0 without it.
std::int64_t DeviceClock(Device& device);
// The pitch OpenAL plays the source at, its Doppler shift included.
double EffectivePitch(Device& device, const NativeVoice& voice);
// The first frame at or after the time for a stream of the rate.
std::uint64_t StartFrame(std::uint32_t rate, double seconds);

// Source parameters, listener, environment bus.
bool ApplyParameters(Device& device, Handle handle, const SourceParameters& parameters);
bool ApplyParameterBatch(Device& device, std::span<const ParameterUpdate> updates);
bool ApplyListener(Device& device, const ListenerParameters& listener);
bool ApplyEnvironment(Device& device, const EnvironmentParameters& environment);
// The source velocity that cancels the Doppler shift of an emulated pan.
Vector3 ListenerVelocityInListenerSpace(const ListenerParameters& listener);

} // namespace Engine::Audio::Output
