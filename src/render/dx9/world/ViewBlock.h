// The view block the world frame's draws place objects against: the view frame's camera transform with
// its flags, and the view-plane coordinates of the viewport's top-left corner.
#pragma once

#include "render/DrawTransforms.h"

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Rows 0-2 the view frame's camera axes, row 3 the eye. The corner: ((viewport left - half width) /
// horizontal scale, (half height - viewport top) / vertical scale) in a perspective view, (-half width /
// horizontal scale, half height / vertical scale) in an orthographic one; (-1, 1) until the view has
// scales.
VisualState::DrawCamera FrameViewBlock(const vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
