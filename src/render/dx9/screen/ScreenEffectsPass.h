// The screen-effects pass: when the world was drawn into scene texture A (the post-effect capture), the
// full-screen effects that are switched on and allowed by the options run in their fixed order, each
// reading A, writing the frame target and copying the result back into A; then A goes to the frame
// target and the frame's own targets come back. In the third game the object shadows are projected
// after every effect.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// The steps the pass ran this frame, in order (tests read them).
enum class ScreenEffectStep : std::uint8_t {
    HeatShimmer,
    Brightness,
    SpeedKillBlur,
    Pinch,
    ColourDiffusion,
    ColourBurn,
    ColourHighlight,
    Monochrome,
    Overlay,
    PulsingOverlay,
    HistoryBlend,
    MotionSmoothing,
    MotionBlur,
    SmartBlur,
    HistoryCopy,
};

void DrawScreenEffectsPass(vur::render::PcRenderContext* context);

// A quad over the whole current target (w x h of the renderer) drawing the texture modulated by the
// colour (0xAARRGGBB), blended by its alpha when asked; fixed function, from user memory.
bool CopyTextureToTarget(vur::render::PcRenderContext* context, IDirect3DTexture9* texture,
                         std::uint32_t colour, bool blend);
void SetFullViewport(vur::render::PcRenderContext* context, std::uint32_t width, std::uint32_t height);

// Tests: the steps of the last pass.
const std::uint8_t* LastScreenEffectSteps(std::uint32_t& count);

} // namespace Engine::Render::DX9
