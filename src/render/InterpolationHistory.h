// The render interpolation history of an object: the previous and the current snapshot of its visual
// that the renderer blends between fixed steps, with the bone palettes of each.
#pragma once

#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace Engine::Render {

struct VisualSnapshot {
    World::TransformValue transform;
    std::uint32_t token = 0;
    std::uint64_t stamps[2] = {};
    std::uint8_t enabled = 0;
};

struct InterpolationHistory {
    VisualSnapshot previous;
    VisualSnapshot current;
    World::TransformValue ownTransforms[2];
    std::vector<float> previousPalette;
    std::vector<float> currentPalette;
    std::vector<std::uint32_t> previousBones;
    std::vector<std::uint32_t> currentBones;
};

} // namespace Engine::Render
