/*
 * Feeds the vortex renderer from the transition's parameters and fits its two draws into the
 * frame. The short overloads read the current parameters and clocks and forward to the explicit
 * ones, which do the work. The world pass builds the camera matrices for the tunnel; the screen
 * pass copies the back buffer, draws the swirl over it and puts the targets and viewport back.
 * Both end with RestoreAfterPass once they have touched the device.
 */
#include "render/dx9/rift/RiftVortexPasses.h"

#include "core/Clock.h"
#include "fx/rift/RendererClock.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <cmath>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

using vur::render::JournalStep;
using vur::render::PcRenderContext;

// Fraction 0 gives the previous step's value and 1 the current one: from 0.2 to 0.4 at 0.25 gives
// 0.25.
float Interpolated(float previous, float current, float fraction) {
    return previous + (current - previous) * fraction;
}

} // namespace

// Filled by position, so the order here must follow the fields of TunnelState: inside becomes
// active and anchorHeight becomes focusZ.
RiftVortex::TunnelState RiftTunnelStateOf(const FX::Rift::RendererParameters& p) {
    return {p.inside, p.centreX, p.centreY, p.radius, p.lowerBound, p.upperBound, p.anchorHeight};
}

RiftScreenState RiftScreenStateOf(const FX::Rift::RendererParameters& p) {
    return {p.fading, p.drawn, p.visible, p.fadeBefore, p.fadeAfter, p.extraBefore, p.extraAfter};
}

void DrawRiftVortexWorld(PcRenderContext* context, const Math::Transform::Value& camera, float fov) {
    DrawRiftVortexWorld(context, camera, fov, RiftTunnelStateOf(FX::Rift::CurrentRendererParameters()),
                        FX::Rift::AnimationSeconds());
}

bool DrawRiftVortexScreen(PcRenderContext* context) {
    return DrawRiftVortexScreen(context, RiftScreenStateOf(FX::Rift::CurrentRendererParameters()),
                                Core::Clock::StepFraction(), FX::Rift::AnimationSeconds());
}

void DrawRiftVortexWorld(PcRenderContext* context, const Math::Transform::Value& camera, float fov,
                         const RiftVortex::TunnelState& state, float seconds) {
    JournalStep("rift vortex world");
    if (!context || !context->device || !state.active)
        return;
    Math::Matrix4 record;
    std::memcpy(&record.m[0][0], &camera.m[0][0], sizeof record.m);
    // Without a view frame the planes are 1 and 500000. The far value is also the tunnel's view
    // distance, so the tube then reaches up to 450000 above and below the camera.
    const float nearValue = context->viewFrame ? context->viewFrame->nearValue : 1.0f;
    const float farValue = context->viewFrame ? context->viewFrame->farValue : 500000.0f;
    const Math::Matrix4* view = ViewMatrixCache::Update(context->projectionCache, record);
    const Math::Matrix4* projection = ProjectionCache::Perspective(
        context->projectionCache, fov, context->width, context->height, nearValue, farValue);
    if (!view || !projection)
        return;
    Math::Matrix4 viewProjection;
    Math::Multiply4x4(viewProjection, *view, *projection);
    const float position[3] = {camera.m[3][0], camera.m[3][1], camera.m[3][2]};
    context->riftVortex.DrawTunnel(&viewProjection.m[0][0], position, farValue, state, seconds);
    PcRenderContext::RestoreAfterPass(context);
}

bool DrawRiftVortexScreen(PcRenderContext* context, const RiftScreenState& state, float fraction,
                          float seconds) {
    JournalStep("rift vortex screen");
    if (!context || !context->device || !context->inScene || (!state.departingCapture && !state.swirlActive))
        return false;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depthStencil = nullptr;
    D3DVIEWPORT9 viewport{};
    // Both getters add a reference, which is released at the end of the pass.
    device->GetRenderTarget(0, &backBuffer);
    device->GetDepthStencilSurface(&depthStencil);
    const bool viewportRead = SUCCEEDED(device->GetViewport(&viewport));
    bool drew = false;
    RiftVortex::Renderer& rift = context->riftVortex;
    if (rift.device && backBuffer) {
        D3DSURFACE_DESC description{};
        backBuffer->GetDesc(&description);
        if (description.Width != 0 && description.Height != 0) {
            // Both copies are taken before the swirl overwrites the back buffer. A failed
            // departing copy does not stop the swirl, which then uses the scene instead; a failed
            // scene copy does.
            if (state.departingCapture)
                rift.CaptureSnapshot(backBuffer, description, rift.departing);
            if (state.swirlActive && rift.CaptureSnapshot(backBuffer, description, rift.scene))
                drew = rift.DrawSwirl(backBuffer, description,
                                      Interpolated(state.progressPrevious, state.progressCurrent, fraction),
                                      Interpolated(state.heldTurnPrevious, state.heldTurnCurrent, fraction),
                                      seconds, state.sceneAsDeparting != 0);
        }
    }
    // The viewport comes last because setting a render target resets it to the whole target.
    device->SetRenderTarget(0, backBuffer);
    device->SetDepthStencilSurface(depthStencil);
    if (viewportRead)
        device->SetViewport(&viewport);
    PcRenderContext::RestoreAfterPass(context);
    if (backBuffer)
        backBuffer->Release();
    if (depthStencil)
        depthStencil->Release();
    return drew;
}

} // namespace Engine::Render::DX9
