/*
 * Decides whether a draw can wait, by comparing the device's bound surfaces with the queue's and
 * by testing its pixel shader and render states. The values are read from the device itself, and a
 * getter that fails counts as a refusal. References handed out by the getters are released before
 * returning.
 */
#include "render/dx9/StateBlockPool.h"
#include "render/dx9/deferred/DeferredDrawQueue.h"
#include "render/dx9/device/DeviceState.h"

namespace Engine::Render::DX9 {

namespace {

bool BlendReadsDestinationAlpha(DWORD factor) {
    return factor == D3DBLEND_DESTALPHA || factor == D3DBLEND_INVDESTALPHA || factor == D3DBLEND_SRCALPHASAT;
}

} // namespace

bool RenderTargetBinding::IsCurrent(const DeferredDrawQueue* queue, IDirect3DDevice9* device) {
    if (!queue || !device || queue->device != device || StateBlockPool::Device() != device ||
        !queue->renderTarget || !queue->depthStencil)
        return false;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depth = nullptr;
    // If the second getter fails, the first surface still holds a reference, so the releases below
    // test each pointer and not the result.
    const bool read =
        SUCCEEDED(device->GetRenderTarget(0, &target)) && SUCCEEDED(device->GetDepthStencilSurface(&depth));
    const bool same = read && target == queue->renderTarget && depth == queue->depthStencil;
    if (target)
        target->Release();
    if (depth)
        depth->Release();
    return same;
}

bool DeviceState::MatchesBaseline(IDirect3DDevice9* device) {
    if (!device)
        return false;
    {
        // Pending state is flushed first, because the getters below report only what the device
        // has received.
        DeviceLock lock;
        if (FAILED(FlushPending(device)))
            return false;
    }
    IDirect3DPixelShader9* shader = nullptr;
    if (FAILED(device->GetPixelShader(&shader)))
        return false;
    if (shader) {
        shader->Release();
        return false;
    }
    DWORD v[8] = {};
    const D3DRENDERSTATETYPE states[8] = {
        D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE,    D3DRS_ZWRITEENABLE,
        D3DRS_ZENABLE,  D3DRS_DEPTHBIAS, D3DRS_SLOPESCALEDEPTHBIAS, D3DRS_COLORWRITEENABLE};
    for (int i = 0; i < 8; ++i)
        if (FAILED(device->GetRenderState(states[i], &v[i])))
            return false;
    // The values follow the order of the states array. In the colour mask, 8 is alpha and 7 covers
    // red, green and blue: 7 passes, while 15 and 0 are refused.
    return !BlendReadsDestinationAlpha(v[0]) && !BlendReadsDestinationAlpha(v[1]) && v[2] != 0 && v[3] == 0 &&
           v[4] == D3DZB_TRUE && v[5] == 0 && v[6] == 0 && (v[7] & 8) == 0 && (v[7] & 7) != 0;
}

} // namespace Engine::Render::DX9
