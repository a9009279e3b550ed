// One reverb environment of the audio project: its id, its 26 values and its eight flags, as the project
// decoder reads them. The output turns it into an EAX-reverb description for the environment bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Audio::Vusk {

struct EnvironmentPreset {
    std::uint32_t id = 0; // 0: no environment
    // Values 1 to 3: room, room HF, room LF, in millibels.
    std::int32_t room = 0;
    std::int32_t roomHF = 0;
    std::int32_t roomLF = 0;
    float roomRolloffFactor = 0.0f;        // value 4
    float decayTime = 0.0f;                // value 5, seconds
    float decayHFRatio = 0.0f;             // value 6
    float decayLFRatio = 0.0f;             // value 7
    std::int32_t reflections = 0;          // value 8, millibels
    float reflectionsDelay = 0.0f;         // value 9, seconds
    std::array<float, 3> reflectionsPan{}; // values 10 to 12
    std::int32_t reverb = 0;               // value 13, millibels
    float reverbDelay = 0.0f;              // value 14, seconds
    std::array<float, 3> reverbPan{};      // values 15 to 17
    float environmentSize = 0.0f;          // value 18
    float environmentDiffusion = 0.0f;     // value 19
    float echoTime = 0.0f;                 // value 20
    float echoDepth = 0.0f;                // value 21
    float modulationTime = 0.0f;           // value 22
    float modulationDepth = 0.0f;          // value 23
    float hfReference = 0.0f;              // value 24, Hz
    float lfReference = 0.0f;              // value 25, Hz
    float airAbsorptionHF = 0.0f;          // value 26, millibels
    // Flags 0 to 7; flag 5 is the decay HF limit, the others are carried along unchanged.
    std::array<bool, 8> flags{};
};

// The index of the decay HF limit among the flags.
inline constexpr std::size_t DecayHFLimitFlag = 5;

} // namespace Engine::Audio::Vusk
