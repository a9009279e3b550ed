/*
 * Draws coloured debug triangles and lines into the current render target with the fixed-function
 * pipeline, tested against the depth already there. DrawDebugGeometry captures the device state,
 * builds view and projection from the geometry's own camera, field of view and size, and hands
 * each vertex list to DrawVertexBatches before putting the state back. The capture has to come
 * before the first state change, or the overlay's settings would leak into later draws.
 */
#include "render/dx9/ui/DebugOverlayDraw.h"

#include "render/CameraProjection.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

const D3DMATRIX* AsMatrix(const Matrix4x4& matrix) {
    return reinterpret_cast<const D3DMATRIX*>(&matrix);
}

} // namespace

void BuildOverlayViewMatrix(Matrix4x4& out, const Debug::DebugGeometry& geometry) {
    const Math::Matrix4 view = ViewMatrixFromCamera(geometry.camera);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = view.m[r][c];
}

// The field of view is horizontal: x is scaled by the cotangent of half the angle, and y by that
// times width over height, negated to flip it. At 90 degrees and 1600 by 800, a is 1 and e is 2,
// giving scales of 1 and -2.
void BuildOverlayProjection(Matrix4x4& out, const Debug::DebugGeometry& geometry) {
    const float a = 1.0f / std::tan(geometry.fieldOfView / 2.0f);
    const float e = geometry.height == 0
                        ? 4.0f / 3.0f
                        : static_cast<float>(geometry.width) / static_cast<float>(geometry.height);
    const std::uint32_t depthScaleBits = 0x3F800022u; // 1.0000041
    float depthScale = 0.0f;
    std::memcpy(&depthScale, &depthScaleBits, sizeof depthScale);
    out = {};
    out[0][0] = a;
    out[1][1] = -a * e;
    // With w equal to view z, depth comes to 1.0000041 - 0.05 / z: about 0 at z = 0.05 and 0.95 at
    // z = 1.
    out[2][2] = depthScale;
    out[2][3] = 1.0f;
    out[3][2] = -0.05f;
}

// k is the vertex count of one primitive, and leftover vertices are dropped. With k = 3, 25,000
// vertices give 8,333 triangles, drawn as 8,192 and then 141 starting at vertex 24,576.
void DrawVertexBatches(IDirect3DDevice9* device, const std::vector<Debug::DebugVertex>& vertices,
                       D3DPRIMITIVETYPE type, unsigned k) {
    const std::size_t primitives = vertices.size() / k;
    for (std::size_t start = 0; start < primitives; start += 8192) {
        DeviceLock lock;
        if (FAILED(DeviceState::FlushPending(device)))
            continue;
        const auto count = static_cast<UINT>(std::min<std::size_t>(primitives - start, 8192));
        device->DrawPrimitiveUP(type, count, &vertices[start * k], sizeof(Debug::DebugVertex));
        // DrawPrimitiveUP leaves stream 0 unbound, so the tracked device state must be told.
        DeviceState::MarkUserDrawStale(device, false);
    }
}

void DrawDebugGeometry(IDirect3DDevice9* device, const Debug::DebugGeometry& geometry) {
    if (!device || geometry.Empty() || geometry.width == 0 || geometry.height == 0)
        return;
    IDirect3DSurface9* depth = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&depth)) || !depth)
        return;
    // Just the presence of a depth surface matters, as the draws are depth tested; the reference
    // is given back at once.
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
    const D3DVIEWPORT9 viewport{0, 0, geometry.width, geometry.height, 0.0f, 1.0f};
    device->SetViewport(&viewport);

    Matrix4x4 view{};
    Matrix4x4 projection{};
    BuildOverlayViewMatrix(view, geometry);
    BuildOverlayProjection(projection, geometry);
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
    // Nearer scene surfaces hide the overlay, but it leaves their depth unchanged. Culling is off,
    // so the winding, which the y flip reverses, does not matter.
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
    DrawVertexBatches(device, geometry.triangles, D3DPT_TRIANGLELIST, 3);
    // The triangles wrote no depth, so lines blend over them whichever is nearer.
    DrawVertexBatches(device, geometry.lines, D3DPT_LINELIST, 2);
    block->Apply();
    // If the read failed, saved is still all zero and would set an empty viewport.
    if (savedViewport)
        device->SetViewport(&saved);
    block->Release();
}

} // namespace Engine::Render::DX9
