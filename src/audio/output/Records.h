// The records that the output's callers pass and receive: handles, device information, stream snapshots
// and submission results, source parameters, the listener and the environment bus's reverb.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Engine::Audio::Output {

// One output stream, from one process-wide counter starting at 1; never reused during a run; 0 is none.
// After a hand-over it keeps naming the same logical sound.
using Handle = std::uint64_t;

// Stream states as snapshots report them. Starved and finished are derived by the refresh, never stored.
namespace StreamState {
inline constexpr std::int32_t None = 0; // the handle is not known
inline constexpr std::int32_t Initial = 1;
inline constexpr std::int32_t Playing = 2;
inline constexpr std::int32_t Paused = 3;
inline constexpr std::int32_t Stopped = 4;
inline constexpr std::int32_t Starved = 5;  // should play, has nothing OpenAL can play
inline constexpr std::int32_t Finished = 6; // ended and played up to what was written
inline constexpr std::int32_t Failed = 7;
} // namespace StreamState

// Sample types and feeding modes of CreateStream.
inline constexpr std::int32_t SampleInt16 = 0;
inline constexpr std::int32_t SampleFloat32 = 1;
inline constexpr std::int32_t CallbackMode = 0; // a ring that the mixer pulls from
inline constexpr std::int32_t QueuedMode = 1;   // blocks moved into queued OpenAL buffers

// Operations of ControlSources.
namespace GroupOperation {
inline constexpr std::int32_t ReserveSlots = 0;
inline constexpr std::int32_t Start = 1;
inline constexpr std::int32_t Pause = 2;
inline constexpr std::int32_t Stop = 3;
inline constexpr std::int32_t PauseAndRelease = 4;
} // namespace GroupOperation

// The result of a frame submission.
enum class Submission : std::int32_t {
    Accepted = 0,
    NoRoom = 1,
    Ended = 2,
    Invalid = 3,
};

struct Information {
    std::string renderer;
    std::string version;
    std::int32_t frequency = 0;
    std::uint64_t sourcesInUse = 0;
    std::int32_t virtualizationMode = 0; // 0 auto, 1 full, 2 none
    // 0 no HRTF support; 1 disabled, 2 enabled, 3 denied, 4 required, 5 headphones detected,
    // 6 unsupported format, 7 any other status.
    std::int32_t hrtfStatus = 0;
    bool hrtfOn = false;
    std::string hrtfName;
    std::string deviceName;
    std::int32_t connection = 0; // 1 connected, 2 disconnected; 0 only when no service answered
    bool reopenAvailable = false;
    bool holdOnDisconnect = false;
    std::uint64_t bytesInUse = 0;
    std::uint64_t activeSlotsInUse = 0;
    std::uint64_t activeSlotLimit = 0;
    double deviceClock = 0.0; // seconds
    double latency = 0.0;     // seconds
    bool clockValid = false;
};

struct Snapshot {
    std::int32_t state = StreamState::None;
    double seconds = 0.0;
    std::uint64_t position = 0; // frames played, truncated
    std::uint64_t written = 0;
    std::int32_t room = 0; // frames a submission may add now
    std::uint64_t restarts = 0;
    bool operator==(const Snapshot&) const = default;
};

// When a batch of snapshots was taken: the device clock and the device thread's count of commands (and
// of disconnections). Valid only when the device has a clock and every stream of the batch is a callback
// stream on its own, whose snapshot only the mixer and commands on its handle change.
struct SnapshotMark {
    std::int64_t clock = 0;
    std::uint64_t generation = 0;
    bool valid = false;
};

using Vector3 = std::array<float, 3>;

// Gain, gain HF and gain LF of a band-pass filter.
struct FilterGains {
    float gain = 1.0f;
    float gainHF = 1.0f;
    float gainLF = 1.0f;

    bool operator==(const FilterGains&) const = default;
};

// Spatial modes of SourceParameters.
namespace SpatialMode {
inline constexpr std::int32_t ListenerPanned = 0; // not spatialized, listener-relative (pan only)
inline constexpr std::int32_t ListenerRelative = 1;
inline constexpr std::int32_t World = 2;
} // namespace SpatialMode

struct SourceParameters {
    std::int32_t spatialMode = SpatialMode::ListenerPanned;
    std::int32_t collapseStereo = 0; // 1: a stereo source plays as one point at half gain
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    float gain = 1.0f;
    float pitch = 1.0f;
    std::int32_t distanceAttenuation = 0; // 0 none, 1 inverse distance clamped
    float referenceDistance = 1.0f;
    float maximumDistance = 10000.0f;
    float rolloffFactor = 1.0f;
    FilterGains directFilter{1.0f, 1.0f, 1.0f};
    FilterGains sendFilter{0.0f, 1.0f, 1.0f}; // a send gain of 0 means no send
    float pan = 0.0f;                         // -1 left to 1 right, when panning is enabled
    bool panningEnabled = false;              // only in spatial mode 0

    bool operator==(const SourceParameters&) const = default;
};

struct ParameterUpdate {
    Handle handle = 0;
    SourceParameters parameters;
};

// Interleaved frames for one stream (of its sample type), read through the pointer while the poster waits.
struct FrameSubmission {
    Handle handle = 0;
    const void* frames = nullptr;
    std::uint32_t frameCount = 0;
    std::int32_t sampleType = SampleInt16;
};

struct ListenerParameters {
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 velocity{0.0f, 0.0f, 0.0f};
    Vector3 forward{0.0f, 0.0f, -1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    float gain = 1.0f;
};

// The EAX-reverb property set in the order of the EFX reverb presets, and whether the bus is on. The
// defaults are the EFX defaults.
struct EnvironmentParameters {
    float density = 1.0f;
    float diffusion = 1.0f;
    float gain = 0.32f;
    float gainHF = 0.89f;
    float gainLF = 1.0f;
    float decayTime = 1.49f;
    float decayHFRatio = 0.83f;
    float decayLFRatio = 1.0f;
    float reflectionsGain = 0.05f;
    float reflectionsDelay = 0.007f;
    Vector3 reflectionsPan{0.0f, 0.0f, 0.0f};
    float lateReverbGain = 1.26f;
    float lateReverbDelay = 0.011f;
    Vector3 lateReverbPan{0.0f, 0.0f, 0.0f};
    float echoTime = 0.25f;
    float echoDepth = 0.0f;
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float airAbsorptionGainHF = 0.994f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float roomRolloffFactor = 0.0f;
    std::int32_t decayHFLimit = 1;
    bool enabled = true;
};

} // namespace Engine::Audio::Output
