// The device thread's state: the OpenAL device and context, the map from handles to sources with their
// streams and groups, the accounting against the settings' limits, the listener and the environment bus.
// It lives on the device thread for the thread's whole life; no other thread reads it, except the stream
// counters, end flags and group limit words, which are atomic and shared with the mixer callback.
#pragma once

#include "audio/output/AlCompat.h"
#include "audio/output/Records.h"
#include "audio/output/Settings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Engine::Audio::Output {

inline constexpr std::size_t GroupCapacity = 8;
// The limit word's top bit: a callback member ran into the limit.
inline constexpr std::int64_t LimitLatch = std::numeric_limits<std::int64_t>::min();
// Queued streams keep at most this many OpenAL buffers queued.
inline constexpr std::size_t QueuedBufferLimit = 32;

// Streams that play together: they start, pause, stop and run dry in common steps.
struct NativeGroup {
    std::atomic<std::int64_t> limit{0}; // steps every member may play; LimitLatch set by a dry callback
    std::array<Handle, GroupCapacity> members{};
    std::uint64_t count = 0;
    std::int32_t state = StreamState::Initial;
    bool started = false;
};

struct NativeVoice;

// A start scheduled against another handle: the stream's first frame sounds when the anchor reaches the
// start frame (converted to the anchor's rate).
struct StartChain {
    Handle anchor = 0;
    std::uint64_t startFrame = 0;
    std::int64_t startClock = std::numeric_limits<std::int64_t>::max(); // device clock, ns; max: not yet
    std::shared_ptr<NativeVoice> anchorRecord;                          // the outgoing source of a hand-over
    bool valid = false;
    bool awaitingEmulatedStart = false; // the device thread starts it when the anchor gets there
};

// One OpenAL buffer queued on a source, oldest first.
struct QueuedBuffer {
    ALuint buffer = 0;
    std::uint32_t frames = 0;
};

// Submitted frames waiting to be moved into OpenAL buffers (queued mode).
struct PendingBlock {
    std::vector<std::uint8_t> bytes;
    std::uint32_t moved = 0; // frames already in OpenAL buffers
    std::uint32_t frames = 0;
};

// The buffers through which the pump feeds a callback stream when OpenAL has no callback buffers.
inline constexpr std::size_t FeedBufferCount = 4;
struct CallbackFeed {
    std::array<ALuint, FeedBufferCount> buffers{};     // generated with the stream
    std::array<QueuedBuffer, FeedBufferCount> queue{}; // queued on the source, oldest first
    std::size_t queueStart = 0;
    std::size_t queueCount = 0;
    std::array<ALuint, FeedBufferCount> idle{}; // buffers free to fill
    std::size_t idleCount = 0;
    std::uint32_t bufferFrames = 0;
    std::uint64_t playedSinceBase = 0; // frames of buffers played and unqueued since the source's offset 0
    std::vector<std::uint8_t> scratch; // one buffer's bytes
};

// What a source plays: frames that a client submits.
struct NativeStream {
    std::vector<std::uint8_t> ring; // callback mode: capacity frames
    std::uint32_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint32_t capacity = 0;
    std::uint32_t sampleType = 0;
    std::uint32_t frameBytes = 2;
    ALenum format = AL_FORMAT_MONO16;
    std::atomic<std::uint64_t> consumed{0};
    std::atomic<std::uint64_t> written{0};
    std::shared_ptr<NativeGroup> group;
    std::uint32_t granule = 1;
    std::atomic<bool> ended{false};
    std::uint64_t base = 0; // the frame at which the source's own offset 0 lies
    double position = 0.0;  // frames played on the stream's timeline; never decreases
    std::int32_t state = StreamState::Initial;
    std::uint64_t restarts = 0;
    // Queued mode.
    std::deque<QueuedBuffer> queue;
    std::deque<PendingBlock> pending;
    std::vector<std::vector<std::uint8_t>> spareBlocks; // storage of moved blocks, reused
    std::uint64_t queued = 0;
    bool restartPending = false;
    StartChain chain;
    bool queuedMode = false;
    // Callback mode without OpenAL callback buffers.
    CallbackFeed feed;
};

// The record of one OpenAL source.
struct NativeVoice {
    ALuint source = 0;
    ALuint buffer = 0; // the OpenAL callback buffer, when OpenAL has them
    std::uint32_t channels = 1;
    ALuint directFilter = 0;
    ALuint sendFilter = 0;
    std::uint64_t bytes = 0;
    bool holdsSlot = false;
    SourceParameters parameters;
    std::shared_ptr<NativeStream> stream;
    std::shared_ptr<NativeVoice> retiring; // the handle's previous source, playing out after a hand-over
    // The device clock at which the pump last served the source with nothing left to do, or NotPumped.
    // Only the mixer (which advances the clock) and the commands that address the handle (which reset
    // this) change what a pump finds, so a pump at the same clock skips the source.
    std::int64_t pumpedAt = NotPumped;
    // The device clock at which a snapshot last refreshed a callback stream on its own, and the state that
    // refresh returned. For the same reason a snapshot at the same clock, with no command on the handle
    // since (which resets this), would find the same: it takes the state and skips OpenAL's queries.
    std::int64_t snapshotAt = NotPumped;
    std::int32_t snapshotState = 0;
    static constexpr std::int64_t NotPumped = std::numeric_limits<std::int64_t>::min();
};

struct Device {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    Settings settings;
    AlCompat compat;
    std::int32_t virtualizationMode = 0;
    std::int32_t frequency = 0;        // ALC_FREQUENCY of the open device
    std::uint32_t mixingPeriod = 1024; // frames the mixer renders at a time, at the device frequency
    ALuint environmentSlot = 0;
    bool disconnected = false; // ALC_CONNECTED read 0 once; logged then
    std::unordered_map<Handle, NativeVoice> voices;
    std::uint64_t bytesInUse = 0;
    std::uint64_t activeSlotsInUse = 0;
    std::uint64_t retiringCount = 0;
    ListenerParameters listener; // as last applied: unit forward, unit up perpendicular to it
    // Scratch of the pump, reserved at open so that a pass allocates nothing.
    std::vector<ALuint> startBatch;
    std::vector<NativeVoice*> startVoices;
    // Set when a stream's emulated scheduled start is deferred; the pump looks for due starts only while
    // it is set, and clears it once none waits.
    bool startsMayWait = false;
    // The device clock the last pump read (NativeVoice::NotPumped when it read none).
    std::int64_t pumpClock = NativeVoice::NotPumped;
    // Counts every change of a source's pumpedAt outside the pump (FindVoice, a snapshot's refresh, a new
    // stream). When the last full pump left every source pumped at its clock and nothing has marked one
    // since, a pump at the same clock would skip them all: it does not walk them.
    std::uint64_t voiceMarks = 0;
    std::uint64_t settledMarks = 0;
    bool pumpSettled = false;
    // The service's count of commands run and disconnections seen (Service::generation); the device
    // thread alone moves it, other threads read it.
    std::atomic<std::uint64_t>* generation = nullptr;
};

} // namespace Engine::Audio::Output
