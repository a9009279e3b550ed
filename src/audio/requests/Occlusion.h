// Occlusion and obstruction of a playing request: the game's occlusion input (occlusion presets of the
// project with weights, and an obstruction amount) becomes band-pass gains for the direct path and the
// reverb send, and every change fades over a quarter of a second. The model is that of the EAX 2.0 source
// occlusion and obstruction properties.
#pragma once

#include "audio/vusk/Project.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Audio::Requests {

struct OcclusionEntry {
    std::uint32_t presetId = 0; // 0 is skipped, but counts
    float weight = 0.0f;
};

struct OcclusionLayer {
    float weight = 0.0f;
    std::vector<OcclusionEntry> entries; // at most five
};

struct OcclusionInput {
    std::vector<OcclusionLayer> layers; // at most two
    float obstruction = 0.0f;           // 0..1
};

struct OcclusionTarget {
    float occlusion = 0.0f;          // millibels, -10000..0
    float lowFrequencyRatio = 0.0f;  // 0..1
    float roomRatio = 0.0f;          // 0..10
    float directRatio = 0.0f;        // 0..10
    float obstruction = 0.0f;        // millibels
    float obstructionLfRatio = 0.0f; // 0..1
    float sendLevel = 0.0f;          // dB, -96..0
    std::uint64_t entryCount = 0;    // entries that took part, id 0 included
    double weightSum = 0.0;
    bool valid = false;
};

// Occlusion, low-frequency ratio, room ratio, direct ratio.
using OcclusionValues = std::array<float, 4>;

// The four values clamped to [-10000, 0], [0, 1], [0, 10] and [0, 10].
OcclusionValues ClampOcclusion(float occlusion, float lowFrequencyRatio, float roomRatio, float directRatio);

// Never fails: an unusable input gives a target whose valid flag is false. Also known as
// EvaluateParameterSet.
OcclusionTarget ComputeOcclusionTarget(const Vusk::Project& project, const OcclusionInput& input);

// The seven values a fade hands to the voice parameters.
struct OcclusionGains {
    float directGain = 1.0f;
    float directGainHF = 1.0f;
    float directGainLF = 1.0f;
    float sendGain = 1.0f;
    float sendGainHF = 1.0f;
    float sendGainLF = 1.0f;
    float sendLevel = 0.0f; // dB

    bool operator==(const OcclusionGains&) const = default;
};

// One fade of occlusion values towards the last target set (also known as ParameterSet). A request owns
// nine: the main one and one per part of a multichannel item.
struct OcclusionFade {
    static constexpr double Duration = 0.25;

    // The last target set, but its valid flag.
    OcclusionValues target{};
    float obstruction = 0.0f;
    float obstructionLfRatio = 0.0f;
    float sendLevel = 0.0f;
    std::uint64_t entryCount = 0; // also known as the evaluated mode
    double weightSum = 0.0;
    OcclusionValues start{};   // where the running fade began
    OcclusionValues current{}; // where it stands
    OcclusionGains gains;
    double elapsed = Duration; // exactly Duration when complete
    bool restarted = false;    // the next step only clears it

    // Takes a new target (also known as Apply): the fade restarts from where it stands when the set of
    // contributing entries changes or the weights move by more than 0.3 per entry; a complete fade takes
    // the target at once.
    void SetTarget(const OcclusionTarget& t);
    // True when the current values moved (also known as StepFade).
    bool Step(double seconds);
    void RefreshGains();

private:
    // What RefreshGains reads, as bits.
    using GainInputs = std::array<std::uint32_t, 7>;
    GainInputs InputsOfGains() const;
};

} // namespace Engine::Audio::Requests
