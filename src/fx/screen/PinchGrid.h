// The pinch effect's distorted grid: N x N cells over the screen whose points inside the pinch radius
// are pulled toward its centre, as a triangle strip per row (or its edges as lines in wireframe).
#pragma once

#include "fx/screen/FrameState.h"
#include "fx/screen/ScreenState.h"

#include <cstdint>

namespace Engine::FX::ScreenEffects {

inline constexpr float MaxPinchGridSize = 512.0f;

// Fills the frame's pinch arrays (emptied first) for a viewport of width x height; builds nothing for an
// empty viewport, a grid size outside (0, 512], alpha 0, exponent 0 or a parameter that is not finite.
void BuildPinchGrid(const PinchParameters& p, std::uint32_t width, std::uint32_t height, FrameState& out);

} // namespace Engine::FX::ScreenEffects
