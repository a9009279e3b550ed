// The alpha-mask pass and pool A's replay: the colour-diffusion effect reads a mask from the alpha of its
// target, written over the whole viewport and then added to by the draws the lit draw recorded in pool A.
#pragma once

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The mask's base: alpha written over the whole viewport, colour untouched.
void DrawFullViewportPass(vur::render::PcRenderContext* context);
// Pool A's records drawn into the mask (alpha only); the pool is empty afterwards.
void FlushDeferredDrawQueue(vur::render::PcRenderContext* context);
// Both with the renderer's material state saved and restored; alpha writes are off afterwards.
vur::render::PcRenderContext* RunColourDiffusionPass(vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
