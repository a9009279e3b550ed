// The fog constants of the per-pixel lighting pass: the fog record's switch in both enable fields and,
// while fog is on, its distances, its amount and the reciprocal of its range.
#pragma once

#include "render/FogRecord.h"

#include <cstdint>

namespace Engine::Render::DX9 {

struct PixelFogConstants {
    std::uint32_t vertexFogEnabled = 0;
    std::uint32_t pixelFogEnabled = 0;
    float start = 0.0f;
    float end = 0.0f;
    float amount = 0.0f;
    float inverseRange = 0.0f; // 0 for an empty range
    std::uint8_t changed = 0;
};

// Stores the fog record in the block and marks it changed; a disabled record keeps the block's distances.
void SetFogConstants(PixelFogConstants& block, const FogRecord& fog);

} // namespace Engine::Render::DX9
