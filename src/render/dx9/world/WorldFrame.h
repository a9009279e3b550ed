// The world frame of the Direct3D 9 renderer. Until the world passes are built it only starts the frame
// target and clears it to black, which is what a frame without a world shows.
#pragma once

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

void RenderWorldFrame(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
