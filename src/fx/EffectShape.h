// The first game's effect shape (modifier kind 11): the parameters from which the surface scatter
// geometry (fx/geometry/Scatter.h) builds billboards over an object's mesh, their section reader, and the
// shared noise table that every creation or copy of such a payload refills. Main thread.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Engine::FX::EffectShape {

// One of the four billboard groups: the material slot in the object's graphic list, and the size, shrink
// and aspect of its billboards.
struct Group {
    std::uint32_t materialSlot = 0; // a byte held in a word
    float size = 1.0f;
    float shrink = 0.0f;
    float aspect = 1.0f;
};

struct Parameters {
    float billboardSize = 0.01f;
    float billboardAspect = 1.0f;
    float shellOffset = 0.0f;
    float maxEdgeLength = 0.0f;
    std::int32_t maxLevel = 2;
    std::uint32_t partMask = 0xFFFFFFFFu;
    float jitter = 0.0f;
    Group groups[4];
    float fadeScale = 1.0f;
    std::uint8_t mode = 1;
    std::uint8_t unscale = 0;
    float viewOffset = 0.0f;
    float materialFadeNear = 1.0f;
    float materialFadeFar = 1.0f;
    std::uint8_t pathMode = 0;
    float waveAmplitude = 0.0f;
    float wavePhase = 0.0f;
    float waveFrequency = 0.0f;
    std::uint32_t pathNetworkKey = 0;
    // Run-time state of the scatter geometry: the path-built flag (bit 0 of the word), the path polyline
    // (absent until built) and its unit segment directions.
    std::uint64_t runValue = 0;
    std::uint32_t runWord = 0;
    std::optional<std::vector<Math::Vec3>> pathPoints;
    std::vector<Math::Vec3> pathDirections;
    // Stepped by the object effects pass: the phase advances by the rate every 1/30 s of step time,
    // the remainder kept in the accumulator, while the active byte is set.
    std::uint8_t active = 0;
    double accumulator = 0.0;
    float phase = 0.0f;
    float rate = 0.0f;
    std::uint32_t scriptValue = 0; // set by scripts only
};

inline constexpr std::size_t NoiseCount = 256;
// Values in [-0.5, 0.5) in steps of 1/256, shared by every effect shape.
extern std::array<float, NoiseCount> NoiseTable;

// The creation defaults of every section field; the run-time and stepping state is left alone.
void SetDefaults(Parameters& parameters);

// Reads a kind-11 section (versions 0 to 10). On success every section field is overwritten (defaults
// for what the version lacks), the run-time state is cleared, the cursor moves past the section and the
// result is true; a section cut short changes nothing and gives false.
bool ReadSection(Parameters& parameters, const std::uint8_t*& cursor, const std::uint8_t* end);

} // namespace Engine::FX::EffectShape

namespace Engine::FX {

// Refills the noise table from this thread's random state (256 draws), then makes a payload: the defaults,
// or a copy of every field of the template.
std::shared_ptr<EffectShape::Parameters> FillNoiseTables(const EffectShape::Parameters* source);

} // namespace Engine::FX
