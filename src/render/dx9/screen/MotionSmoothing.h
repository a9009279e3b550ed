// The motion smoothing of the screen effects: the scene averaged with itself along the camera's turn
// since the last frame, in up to six passes through the intermediate pair, each at half the distance of
// the one before, then drawn onto the destination.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// How far the picture moves on screen and how it is smoothed for a camera turn.
struct MotionSmoothingPlan {
    float moveX = 0.0f; // pixels of the intermediate size
    float moveY = 0.0f;
    std::uint32_t passes = 0; // the bit length of the larger half-move, at most 6
    float du = 0.0f;          // the first pass's texture offsets
    float dv = 0.0f;
};

// The plan for the last frame's forward direction seen through the camera rows r0-r2.
MotionSmoothingPlan PlanMotionSmoothing(const std::array<float, 3>& direction, const float (&rows)[3][3],
                                        std::uint32_t width, std::uint32_t height);

// Draws the smoothed scene (texture A) onto the destination; false, with nothing drawn, when the effect
// is off, not allowed or not possible. The camera's forward axis is kept for the next frame.
bool ApplyMotionSmoothing(vur::render::PcRenderContext* context, IDirect3DSurface9* destination);

// The direction kept between frames (initially (0, 1, 0)); tests put it back.
std::array<float, 3>& MotionSmoothingDirection();

} // namespace Engine::Render::DX9
