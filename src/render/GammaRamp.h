// The display calibration ramp that the front end keeps for both backends: 256 output levels and a
// version counter that grows whenever a different ramp is stored.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Render {

struct GammaRamp {
    std::array<std::uint16_t, 256> levels{}; // entry i for input level i
    std::uint64_t version = 1;

    // Entry i holds i x 257; version 1.
    static GammaRamp Identity();
};

// The ramp of gamma (clamped to 0..1), contrast and brightness (0..2), where 1 means 100 %: the identity
// ramp when all three are 1, otherwise a curve whose entries lie in 1..65535.
void ComputeGammaRamp(std::array<std::uint16_t, 256>& out, float gamma, float contrast, float brightness);
// Computes the ramp and stores it (a new version only when it differs).
void SetGammaRamp(float gamma, float contrast, float brightness);

// The ramp in use; the identity ramp at program start.
const GammaRamp& CurrentGammaRamp();
// Stores the levels when they differ from the current ones and adds 1 to the version; an unchanged ramp
// keeps its version.
void StoreGammaRamp(const std::array<std::uint16_t, 256>& levels);

} // namespace Engine::Render
