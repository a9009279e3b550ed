// The frame of movies and the loading screen: no world and no debug UI, only the cleared frame target
// with one UI frame, then present.
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/ui/UiFrameDraw.h"

namespace Engine::Render::DX9 {

// On success a new scene is left open for the next frame, with inScene recording whether that
// worked.
bool RenderUIOnlyFrame(const UIFrameBuilder& callback) {
    vur::render::PcRenderContext* context = vur::render::ActiveRenderContext();
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    // Only a device that reports itself ready for a reset is reset. The level is asked again
    // below, so a device still lost ends the call before any drawing.
    if (device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET &&
        vur::render::PcRenderContext::ResetDevice(context, false, false))
        context->inScene = SUCCEEDED(device->BeginScene());
    if (FAILED(device->TestCooperativeLevel()))
        return false;
    if (!context->inScene) {
        context->inScene = SUCCEEDED(device->BeginScene());
        if (!context->inScene)
            return false;
    }
    {
        // Clear covers only the viewport and is cut by an enabled scissor rectangle, so both are
        // set first to reach the whole target.
        StateScope scope(device);
        FrameTarget::Begin(context->frameTarget);
        context->viewport = {0, 0, context->width, context->height, 0.0f, 1.0f};
        device->SetViewport(&context->viewport);
        DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, 15);
        DeviceState::SetRenderState(device, D3DRS_SCISSORTESTENABLE, FALSE);
        if (FAILED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0)))
            return false;
    }
    UIFrame frame;
    frame.width = context->width;
    frame.height = context->height;
    if (callback)
        callback(frame);
    DrawUIFrame(context, frame);
    // The scene is closed before the resolve, the screenshot and the present, and inScene is
    // lowered to match until the next scene opens.
    device->EndScene();
    context->inScene = false;
    FrameTarget::Resolve(context->frameTarget);
    CaptureScreenshot(device);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    context->inScene = SUCCEEDED(device->BeginScene());
    DeviceState::FlushPendingLocked();
    return true;
}

} // namespace Engine::Render::DX9
