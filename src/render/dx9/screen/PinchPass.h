// The pinch of the screen effects: the scene drawn onto the frame target through the effects' distorted
// grid (blended by the pinch's alpha, or its edges in wireframe for debugging), then copied back into A.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The pinch is switched on, allowed and has something to pull: grid size > 0, exponent not 0 and an
// integer part of its alpha whose low byte is not 0.
bool PinchActive(vur::render::PcRenderContext* context);

// Draws the grid from scene texture A onto the frame target and copies the result into surface a; false
// when the grid is empty or a draw fails.
bool ApplyPinch(vur::render::PcRenderContext* context, IDirect3DTexture9* sceneA, IDirect3DSurface9* a,
                IDirect3DSurface9* frame);

} // namespace Engine::Render::DX9
