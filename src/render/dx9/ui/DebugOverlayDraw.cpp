#include "render/dx9/ui/DebugOverlayDraw.h"

#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

const D3DMATRIX* AsMatrix(const Matrix4x4& matrix) {
    return reinterpret_cast<const D3DMATRIX*>(&matrix);
}

} // namespace

void BuildOverlayViewMatrix(Matrix4x4& out, const Debug::OverlayGeometry& overlay) {
    const float* r0 = overlay.rotation[0];
    const float* r1 = overlay.rotation[1];
    const float* r2 = overlay.rotation[2];
    const float* t = overlay.translation;
    out = {{{-r0[0], -r2[0], -r1[0], 0.0f},
            {-r0[1], -r2[1], -r1[1], 0.0f},
            {-r0[2], -r2[2], -r1[2], 0.0f},
            {-Dot(t, r0), -Dot(t, r2), -Dot(t, r1), 1.0f}}};
}

void BuildOverlayProjection(Matrix4x4& out, const Debug::OverlayGeometry& overlay) {
    const float a = 1.0f / std::tan(overlay.fov / 2.0f);
    const float e = overlay.height == 0
                        ? 4.0f / 3.0f
                        : static_cast<float>(overlay.width) / static_cast<float>(overlay.height);
    const std::uint32_t depthScaleBits = 0x3F800022u; // 1.0000041
    float depthScale = 0.0f;
    std::memcpy(&depthScale, &depthScaleBits, sizeof depthScale);
    out = {};
    out[0][0] = a;
    out[1][1] = -a * e;
    out[2][2] = depthScale;
    out[2][3] = 1.0f;
    out[3][2] = -0.05f;
}

void DrawVertexBatches(IDirect3DDevice9* device, const std::vector<Debug::OverlayGeometry::Vertex>& vertices,
                       D3DPRIMITIVETYPE type, unsigned k) {
    const std::size_t primitives = vertices.size() / k;
    for (std::size_t start = 0; start < primitives; start += 8192) {
        DeviceLock lock;
        if (FAILED(DeviceState::FlushPending(device)))
            continue;
        const auto count = static_cast<UINT>(std::min<std::size_t>(primitives - start, 8192));
        device->DrawPrimitiveUP(type, count, &vertices[start * k], sizeof(Debug::OverlayGeometry::Vertex));
        DeviceState::MarkUserDrawStale(device, false);
    }
}

void DrawDebugGeometry(IDirect3DDevice9* device, const Debug::OverlayGeometry& overlay) {
    if (!device || (overlay.triangles.empty() && overlay.lines.empty()) || overlay.width == 0 ||
        overlay.height == 0)
        return;
    IDirect3DSurface9* depth = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&depth)) || !depth)
        return;
    depth->Release();
    StateScope scope(device);
    IDirect3DStateBlock9* block = nullptr;
    if (FAILED(device->CreateStateBlock(D3DSBT_ALL, &block)) || !block)
        return;
    if (FAILED(block->Capture())) {
        block->Release();
        return;
    }
    D3DVIEWPORT9 saved{};
    const bool savedViewport = SUCCEEDED(device->GetViewport(&saved));
    const D3DVIEWPORT9 viewport{0, 0, overlay.width, overlay.height, 0.0f, 1.0f};
    device->SetViewport(&viewport);

    Matrix4x4 view{};
    Matrix4x4 projection{};
    BuildOverlayViewMatrix(view, overlay);
    BuildOverlayProjection(projection, overlay);
    DeviceState::SetTransform(device, D3DTS_WORLD, AsMatrix(IdentityMatrix4x4));
    DeviceState::SetTransform(device, D3DTS_VIEW, AsMatrix(view));
    DeviceState::SetTransform(device, D3DTS_PROJECTION, AsMatrix(projection));
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetPixelShader(device, nullptr);
    DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    DeviceState::SetTexture(device, 0, nullptr);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    DeviceState::SetTextureStageState(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_DEPTHBIAS, 0},
        {D3DRS_SLOPESCALEDEPTHBIAS, 0},
        {D3DRS_LIGHTING, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SRGBWRITEENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_STENCILENABLE, FALSE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_CLIPPLANEENABLE, 0},
        {D3DRS_CLIPPING, TRUE},
        {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
        {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, 15},
    };
    for (const auto& [state, value] : states)
        DeviceState::SetRenderState(device, state, value);
    DrawVertexBatches(device, overlay.triangles, D3DPT_TRIANGLELIST, 3);
    DrawVertexBatches(device, overlay.lines, D3DPT_LINELIST, 2);
    block->Apply();
    if (savedViewport)
        device->SetViewport(&saved);
    block->Release();
}

} // namespace Engine::Render::DX9
