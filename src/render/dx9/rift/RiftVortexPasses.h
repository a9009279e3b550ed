// The two passes of the world frame that draw the third game's Rift transition with the rift-vortex
// renderer: the dust tunnel into the world (scene depth kept) and the full-screen swirl over the back
// buffer. What they read of the transition is the effects' renderer parameters.
#pragma once

#include "core/math/Transform.h"
#include "fx/rift/Transition.h"
#include "render/dx9/rift/RiftVortexRenderer.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// What the screen pass reads of the transition, one step's values with the previous step's.
struct RiftScreenState {
    std::uint8_t departingCapture = 0;
    std::uint8_t sceneAsDeparting = 0;
    std::uint8_t swirlActive = 0;
    float progressPrevious = 0.0f;
    float progressCurrent = 0.0f;
    float heldTurnPrevious = 0.0f;
    float heldTurnCurrent = 0.0f;
};

// The transition record of the tunnel from the effects' parameters: inside flag, centre, radius, the
// height bounds and the anchor height.
RiftVortex::TunnelState RiftTunnelStateOf(const FX::Rift::RendererParameters& parameters);
// The screen pass's fields: the departing picture is captured while the transition fades (states 1 and
// 4), the swirl shows while it is visible (1, 2, 4, 5) with the fade as its progress and the fade's extra
// time as the held turn, and the live scene stands for the departing picture while it is drawn (1, 3, 4).
RiftScreenState RiftScreenStateOf(const FX::Rift::RendererParameters& parameters);


// The dust tunnel of an active transition, drawn with the camera record's view and the field of view.
void DrawRiftVortexWorld(vur::render::PcRenderContext* context, const Math::Transform::Value& camera,
                         float fov);
// Captures the departing picture when asked and draws the swirl; true when the swirl was drawn (the world
// frame then draws the letterbox bars again).
bool DrawRiftVortexScreen(vur::render::PcRenderContext* context);
// The same with the transition given.
void DrawRiftVortexWorld(vur::render::PcRenderContext* context, const Math::Transform::Value& camera,
                         float fov, const RiftVortex::TunnelState& state, float seconds);
bool DrawRiftVortexScreen(vur::render::PcRenderContext* context, const RiftScreenState& state, float fraction,
                          float seconds);

} // namespace Engine::Render::DX9
