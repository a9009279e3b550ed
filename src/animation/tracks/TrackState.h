// Track states: one playback of one channel set, with where each of its channels stands. All track states
// live in one registry (main thread only). Stepping (animation/channels/ChannelStepping.h) can run event keys
// and scripts that destroy track states while a channel is being stepped, so destruction waits in a deferred
// list while any stepping pass is in progress.
//
//   TrackState* state = CreateTrackStateForSet(set);
//   StepTrackState(state, nullptr);
//   DestroyTrackState(state);   // state is null afterwards; destroyed now or when the stepping ends
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Animation {

struct ChannelSet;

// Channel-state flag bits: stepping runs channels whose active bit is set and held bit clear.
namespace ChannelStateFlags {
inline constexpr std::uint16_t Active = 0x0001;
inline constexpr std::uint16_t Held = 0x0002;
inline constexpr std::uint16_t Done = 0x0004; // the current key has acted
} // namespace ChannelStateFlags

// Track-state flag bits.
namespace TrackFlags {
inline constexpr std::uint16_t GroupOfEight = 0x0001;
inline constexpr std::uint16_t NotDominant = 0x0010;
inline constexpr std::uint16_t Resync = 0x0020;
inline constexpr std::uint16_t Flag40 = 0x0040;
inline constexpr std::uint16_t ReachedEnd = 0x0080;
} // namespace TrackFlags

struct ChannelState {
    double time = 0.0; // seconds inside the current key
    // Low 16 bits a variant count, high 16 bits a variant offset: on channels with the selector flag, key
    // index i stands for key (i + offset) mod count when the count is not 0. Value programs keep their
    // result here, and layer playback keeps float bits here.
    std::uint32_t selector = 0;
    std::uint16_t keyIndex = 0;
    std::uint16_t flags = 0;
};

struct TrackState {
    ChannelSet* set = nullptr;
    std::vector<ChannelState> channelStates; // one per channel of the set
    std::uint16_t flags = 0;
    std::uint8_t synchronisedWeighting = 0;
    std::uint8_t keepWeight = 0;
    std::uint8_t keepKeep = 0;
    std::uint16_t length = 0; // frames: the first channel's key durations, 16-bit wrap-around
    float rate = 0.0f;        // 60 plays at the authored speed
    float weight = 0.0f;
    float secondWeight = 0.0f;
    std::uint64_t id = 0; // from a running counter that never repeats within a run

    // Positioning in time (animation/tracks/TrackTime.cpp). SetTime walks every channel from its first key: a
    // key that t reaches past is left (time 0 on the next), t within a key stops the channel there, and
    // past the last key the channel rests on the last key at time 0; every key reached is marked done,
    // so one-shot keys reached by seeking do not act.
    static void SetTime(TrackState* state, float t);
    // Every channel on its last key (through the selector on selector channels), at that key's end.
    static void SetToEnd(TrackState* state);
    // Seconds of the first channel before its current key plus the time in the key; 0 without keys.
    static float Elapsed(const TrackState* state);
    // Seconds of the first channel's keys; 0 without one.
    static float FirstChannelLength(const TrackState* state);
    // Whether the state has a set and channel states.
    static bool IsLive(const TrackState* state) {
        return state && state->set && !state->channelStates.empty();
    }
};

// A new zeroed state with the next id, appended to the registry.
TrackState* CreateTrackState();
// A new state bound to the set: one active channel state per channel; every channel of the set starts
// active and loops, and the first channel's first key captures. Null: a state without set or channels.
TrackState* CreateTrackStateForSet(ChannelSet* set);
// What destroying the state and creating one for the set does, without giving the record back while no
// stepping pass runs: the state is made new in place with the next id, its channel states keeping their
// capacity. During a stepping pass, or for null or an unregistered state, it is destroyed and created.
void RenewTrackState(TrackState*& state, ChannelSet* set);
// Destroys the state, or moves it to the deferred list while a stepping pass runs; the registry entry goes
// at once either way. A state not in the registry is left alone. The pointer becomes null.
void DestroyTrackState(TrackState*& state);
// Lowers the stepping counter; when it drops to 0, destroys the deferred states.
void FlushDeferredTrackStates();
// Rewinds every channel to its first key, keeping its selector.
void ResetChannelStates(TrackState* state);
// Destroys every registered and deferred state (the teardown after the world decoders); ids go on from
// where they were.
void ClearTrackStates();

// Raises the stepping counter and lowers it through FlushDeferredTrackStates on every exit.
class SteppingPass {
public:
    SteppingPass();
    ~SteppingPass();
    SteppingPass(const SteppingPass&) = delete;
    SteppingPass& operator=(const SteppingPass&) = delete;
};

// Inspection.
bool IsRegisteredTrackState(const TrackState* state);
std::size_t RegisteredTrackStateCount();
std::size_t DeferredTrackStateCount();
std::int32_t SteppingCount();

} // namespace Engine::Animation
