// The heat shimmer of the screen effects: the patches the effects build around the frame's heat sources
// are drawn over the captured scene, each displacing a copy of it (texture B) through the noise texture
// with a bump-environment matrix of its own strength.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The frame's patches into the renderer's list, seen from the camera the frame applied through the
// renderer's projection, on its back buffer. False (the list left as it was) without an applied camera
// or a view frame.
bool BuildHeatShimmerPatches(vur::render::PcRenderContext* context);

// With "heat_shimmering_enabled" on: builds the patches and, when there are some and the noise texture and
// the patch buffers exist, copies surface a (the scene) onto texture B and draws each patch onto the
// current target. True when the patches were drawn; a failed vertex-program bind draws none.
bool ApplyHeatShimmer(vur::render::PcRenderContext* context, IDirect3DSurface9* a,
                      IDirect3DTexture9* textureB);

} // namespace Engine::Render::DX9
