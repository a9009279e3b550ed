// The scene capture, letterbox and vision passes of the world frame are the renderer object's
// (PcRenderContext::BeginPostFxCapture and its siblings, render/dx9/postfx/ScenePasses.cpp). Here: what
// decides the capture, and the vision-mask pass they call.
#pragma once

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Whether an enabled screen effect of this frame reads the scene as a texture (the screen-effect
// record's switches and parameters, the video settings and the validated pixel profiles).
bool PostFxCaptureNeeded(const vur::render::PcRenderContext* context);

} // namespace Engine::Render::DX9
