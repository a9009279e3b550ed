// The water pass: after the opaque world, the back buffer is copied into the first auxiliary target, the
// fourth auxiliary target gets the scene's colour with a mask of the visible water in alpha, and each
// water surface is drawn with the water vertex program and pixel profile 10, which look the scene up
// through projected, perturbed coordinates. A failing copy, target or program step ends the pass early
// (the frame goes on without refraction); nothing is logged.
#pragma once

#include <array>
#include <cstddef>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

struct WaterDrawEntry;

// The water program's fixed constants: c12 (perturbation) and c13.
inline constexpr std::array<float, 4> WaterPerturbation{0.6f, 0.36f, 0.04375f, 0.009375f};
inline constexpr std::array<float, 4> WaterBlend{0.5f, 0.0f, 1.0f, 3.0f};

// Draws the frame's water list; nothing without a device, entries, the scene open and
// "water_effects_enabled".
void DrawWaterSurfaces(vur::render::PcRenderContext* context, const WaterDrawEntry* entries,
                       std::size_t count);

} // namespace Engine::Render::DX9
