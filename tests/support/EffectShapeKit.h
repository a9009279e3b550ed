// Kind-11 effect shape sections for modifier-chain fixtures (support/ModifierChainWriter.h), and a scope
// that keeps the shared noise table as it found it.
//
//   EffectShape::Parameters p;  p.jitter = 0.25f;
//   chain.Section(11, ModifierSections::EffectShape(p, /*version=*/9));
#pragma once

#include "fx/EffectShape.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

namespace ModifierSections {

// The section of the version (0 to 10) with the parameters' fields that the version holds; the words
// that are not read are written as `filler`. The path flag word is written as `pathWord` when the
// parameters' path mode is set.
std::vector<std::uint8_t> EffectShape(const Engine::FX::EffectShape::Parameters& p, std::uint32_t version,
                                      std::uint32_t filler = 0xA5A5A5A5u, std::uint32_t pathWord = 1);

} // namespace ModifierSections

class NoiseTableScope {
public:
    NoiseTableScope() : saved_(Engine::FX::EffectShape::NoiseTable) {}
    ~NoiseTableScope() { Engine::FX::EffectShape::NoiseTable = saved_; }
    NoiseTableScope(const NoiseTableScope&) = delete;
    NoiseTableScope& operator=(const NoiseTableScope&) = delete;

private:
    std::array<float, Engine::FX::EffectShape::NoiseCount> saved_;
};

} // namespace Karnwick::Testing
