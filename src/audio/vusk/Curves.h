// Layer curves: piecewise-linear maps from one of a request's 32 layer values to a level offset, a
// factor or a byte value, and the child entries of kind-7 items that carry them.
#pragma once

#include "audio/vusk/Payload.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Audio::Vusk {

struct CurvePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

struct Curve {
    static constexpr std::uint32_t LevelMode = 0;  // adds y (16.16 dB) to the level, never below -96 dB
    static constexpr std::uint32_t FactorMode = 1; // scales the factor by y / 65536
    static constexpr std::uint32_t ByteMode = 2;   // sets the byte value to y & 0xFF

    std::uint32_t mode = 0;
    std::uint32_t layerValueIndex = 0; // 0..31
    std::vector<CurvePoint> points;    // at least two, x never decreasing

    friend bool operator==(const Curve&, const Curve&) = default;
};

// What a request supplies to curve evaluation: 32 layer values and a word of layer flags.
struct LayerInputs {
    std::array<std::int32_t, 32> values{};
    std::uint32_t flags = 0;

    friend bool operator==(const LayerInputs&, const LayerInputs&) = default;
};

// What the curves change.
struct CurveTriple {
    std::int32_t level = 0;  // 16.16 dB
    std::int32_t factor = 0; // 16.16
    std::uint32_t byteValue = 0;

    friend bool operator==(const CurveTriple&, const CurveTriple&) = default;
};

inline constexpr std::int32_t SilentLevel = -0x600000; // -96 dB in 16.16

// Replaces curves with the count curves of the table at offset; a count of 0 empties the list. False,
// leaving the list unchanged, for a table or point table that does not fit, a mode above 2, an index
// above 31, fewer than 2 points, or an x that falls.
bool DecodeCurves(ByteSpan payload, std::uint32_t offset, std::uint32_t count, std::vector<Curve>& curves);

// Applies each curve in order to the triple.
void ApplyCurves(const std::vector<Curve>& curves, const std::array<std::int32_t, 32>& layerValues,
                 CurveTriple& triple);

struct ChildEntry {
    std::uint32_t itemIndex = 0;
    std::uint32_t muteBit = 0; // 0..31, when hasMuteBit
    bool hasMuteBit = false;
    bool muteValue = false;
    std::vector<Curve> curves;

    // With inputs whose flag bit muteBit equals muteValue: the level becomes -96 dB, true. Otherwise no
    // curves: true, unchanged; no inputs: false; else the curves applied, true.
    bool Evaluate(const LayerInputs* inputs, CurveTriple& triple) const;

    friend bool operator==(const ChildEntry&, const ChildEntry&) = default;
};

} // namespace Engine::Audio::Vusk
