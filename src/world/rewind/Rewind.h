// The time-rewind recorder: keeps, for every registered game object, a short history of its state as
// keys in the object's own recording channel set, one channel per recorded aspect (a track), each fed by
// a ring that overwrites its oldest key (world/rewind/HistoryRing.h). The game tick captures
// (LogicStep); while a rewind runs, the world step moves the rewind clock back and plays the keys onto
// the objects through the animation key appliers (WorldStep); when it ends every history is re-based on
// the new present. Main thread only.
//
// Modes of the clock: 0 nothing recorded, 1 recording, 3 rewinding, 4 rewinding with a stop requested,
// 5 ending, 6 suspended.
#pragma once

#include "world/rewind/HistoryRing.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Engine::Animation {
struct ChannelSet;
}

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Rewind {

// Track flags, in track order.
namespace Tracks {
inline constexpr std::uint32_t Position = 0x1;
inline constexpr std::uint32_t Rotation = 0x2;
inline constexpr std::uint32_t Animation = 0x4;
inline constexpr std::uint32_t Ai = 0x8;
inline constexpr std::uint32_t Dynamics = 0x10;
inline constexpr std::uint32_t Attachment = 0x20;
inline constexpr std::uint32_t AnimationValues = 0x40;
inline constexpr std::uint32_t NotRecorded = 0x80;
inline constexpr std::uint32_t HangingChain = 0x100;
inline constexpr std::uint32_t ChainDeformation = 0x200;
inline constexpr std::uint32_t ChannelGroup = 0x400;
inline constexpr std::uint32_t AnimationState = 0x800;
inline constexpr std::uint32_t Parent = 0x1000;
inline constexpr std::uint32_t ModelInstances = 0x2000;
inline constexpr std::uint32_t FieldOfView = 0x4000;
inline constexpr std::uint32_t Scale = 0x8000;
inline constexpr std::uint32_t SegmentChain = 0x10000;
} // namespace Tracks

inline constexpr std::uint32_t NoParentMarker = 0xDEADBABE;

struct ChannelSetRelease {
    void operator()(Animation::ChannelSet* set) const;
};

// One recorded object. Entries move, never copy.
struct Entry {
    Entry() = default;
    Entry(Entry&&) noexcept = default;
    Entry& operator=(Entry&&) noexcept = default;
    ~Entry() { Reset(); }

    std::int64_t age = 0; // recorded microseconds since registration
    std::int64_t lastKeyTime = 0;
    std::int64_t lastTransformTime = 0;
    std::int64_t lastKind8Time = 0;
    std::int64_t lastKind9Time = 0;
    std::int64_t lastFovTime = 0;
    // Played back since the rewind started: microseconds and steps. A spawned copy whose played-back time
    // reaches its age was made within the span and goes.
    std::int64_t playbackSums[2] = {};
    vur::ziz::GameObject* object = nullptr;
    std::uint32_t objectToken = 0; // the object is followed only while the registry holds this token
    std::uint32_t tracks = 0;
    // Set by a forced capture (an animation request that asks for it, or a script): the next step keys
    // the transform, the previous key repeated first so that playback jumps, and clears it.
    std::uint32_t force = 0;
    std::unique_ptr<Animation::ChannelSet, ChannelSetRelease> channels;
    std::vector<HistoryRing> rings; // one per track, in track order
    const ValueRecord* currentAiKey = nullptr;
    std::uintptr_t parentMarker = NoParentMarker;

    // The ring of a track flag; null when the entry does not record it.
    HistoryRing* Ring(std::uint32_t track);
    bool Recorded() const { return tracks != Tracks::NotRecorded; }
    // Frees the channel set and the rings.
    void Reset();
};

struct FrameRecord {
    std::uint32_t milliseconds = 0; // since the previous frame capture
    std::uint32_t value = 0;        // second game: the game's time scale (float bits)
};

inline constexpr std::size_t LargestFrameTable = 26;

// The recorder's one clock record with its registry of entries; made by the engine core set-up.
struct Clock {
    std::int64_t clockMicros = 0; // the rewind clock: game time while playing back
    std::int64_t suspendedAtMicros = 0;
    std::int64_t lastFrameMicros = 0; // game time of the last frame capture
    std::int64_t frameRemainderMicros = 0;
    float scale = 1.0f; // rewind speed
    std::int64_t stepMicros = 16666;
    float stepMilliseconds = 16.666666f; // frame length
    std::uint32_t keyUnit = 1000;
    std::int64_t reserveMicros = 0;
    std::uint32_t reserveCounter = 0;
    bool forceCapture = false;
    bool started = false;
    int state = 0; // mode
    // The world step's speed factor and how far it moved back (µs), while playing back.
    float playbackScale = 0.0f;
    std::int64_t playbackStepMicros = 0;
    // Step seconds of the current step that a sequence advance had left over when it started the next
    // animation: a request made then is recorded that far back (0 outside such an advance).
    float requestOffset = 0.0f;
    // Frame table: 26 entries in the first game, 21 in the others; frameIndex is the next to write,
    // playbackFrame the one being played back.
    std::array<FrameRecord, LargestFrameTable> frames{};
    std::uint32_t frameCount = 21;
    std::uint32_t frameIndex = 0;
    std::int32_t playbackFrame = -1;
    std::vector<Entry> entries;
};

// The most rewind time the reserve holds: 18 frames of half a second in the first game, 14 in the others.
std::int64_t ReserveCapMicros();

// Null while no recorder exists (before the engine core set-up and after the teardown).
Clock* Current();
// The rewind clock while the recorder plays back (state 3, 4 or 5); null otherwise or without a recorder.
std::int64_t* PlaybackClockMicros();
// Installs a recorder and hands back the one it replaces.
std::unique_ptr<Clock> Install(std::unique_ptr<Clock> clock);
// Resets every entry and destroys the recorder.
void DestroyRecorder();

// Registration conditions that belong to code outside the recorder. Null members allow registration.
struct RegistrationHooks {
    // Second game: the engine's list and stored index that must not place 721954682.
    bool (*listAllows)() = nullptr;
    // Second and third game: the object's signed byte that asks for the scale track when negative.
    bool (*scaleByteNegative)(const vur::ziz::GameObject& object) = nullptr;
    // Third game: whether world streaming has started.
    bool (*streamingStarted)() = nullptr;
};
RegistrationHooks& Hooks();
// What the playback does to a spawned copy whose history is used up, after taking it out of its worlds
// (null: DestroyObject).
using ObjectDestroyer = void (*)(vur::ziz::GameObject* object);
void SetObjectDestroyer(ObjectDestroyer destroyer);

// The track flags that an object's rewind settings ask for (0: not registered).
std::uint32_t TrackFlagsOf(const vur::ziz::GameObject& object);
// Ring capacity (keys per channel) for an object.
std::uint16_t RingCapacity(const vur::ziz::GameObject& object);

void RegisterObject(vur::ziz::GameObject* object);
void UnregisterObject(vur::ziz::GameObject* object);
// The object's entry, or null.
Entry* FindEntry(const vur::ziz::GameObject* object);

void LogicStep();
void WorldStep();
void PlaybackStep(float seconds);
void PlayEntry(Entry& entry, float seconds);
void ResumeEntry(Entry& entry);
void StartRecording();
// Closes the current frame and every ring's newest key, and sets a rewind up to start from the present
// (the rewind clock, the frame played back and every ring's playback position); returns the key unit.
std::uint32_t RecordFrame();
void ResumeClock();
// No tracks: the state becomes idle; otherwise remembers the game time and suspends.
void Suspend();
void ResetHistory();
// An animation request of the object: a kind-1 key dated the request offset before now. With force the
// transform keys jump across the change instead of interpolating. Nothing while a rewind plays back.
void CaptureTransformNow(vur::ziz::GameObject* object, std::int32_t force);
// A started animation request while recording (the clock in mode 1): CaptureTransformNow with the
// request variant byte as its force.
void RecordAnimationRequest(vur::ziz::GameObject* object, std::uint8_t requestVariant);

// Publishes leftover step seconds as the request offset for the scope's life and puts the offset before
// it back afterwards (also when an exception passes). Nothing without a recorder.
class RequestOffsetScope {
public:
    explicit RequestOffsetScope(float seconds);
    ~RequestOffsetScope();
    RequestOffsetScope(const RequestOffsetScope&) = delete;
    RequestOffsetScope& operator=(const RequestOffsetScope&) = delete;

private:
    float saved_ = 0.0f;
};
void CaptureWorldViewFov(vur::ziz::GameObject* object, std::uint32_t viewIndex);

namespace Track {
// A kind-8 key for the entry's object, taken `secondsBack` seconds in the past.
void CaptureFrame(Entry& entry, float secondsBack);
} // namespace Track

// CaptureWorldViewFov without a current world logs the error and ends the program. Tests: a function run
// in its place (it throws to leave the call); null restores the exit with code 1.
using FatalExit = void (*)();
void SetFatalExitForTesting(FatalExit exit);

// Puts a recorded dynamics snapshot (kind 3) back into the object's dynamics record.
void RestoreDynamicsSnapshot(vur::ziz::GameObject& object, std::span<const std::uint8_t> record);

} // namespace Engine::World::Rewind
