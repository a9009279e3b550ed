/*
 * Redraws the scene through a distorted grid and puts the result back where the scene was.
 * PinchActive decides from switches, settings and parameters whether there is anything to do;
 * ApplyPinch does not ask it, so callers must. ApplyPinch builds the grid into scratch storage
 * shared by all calls, converts the points to device vertices, draws them onto the frame target
 * and copies that target back into surface a.
 */
#include "render/dx9/screen/PinchPass.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/PinchGrid.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <cmath>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;
namespace Effects = FX::ScreenEffects;

// The member order follows the vertex format set before the draw: position with rhw (16 bytes),
// colour (4), one texture coordinate pair (8).
struct PinchDrawVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(PinchDrawVertex) == 28);

// The grid and its device vertices, kept between frames so that a frame allocates nothing.
struct PinchScratch {
    Effects::FrameState grid;
    std::vector<PinchDrawVertex> vertices;
};
// One instance serves every call, so its contents last only until the next ApplyPinch; the vector
// keeps its capacity between frames.
PinchScratch& Scratch() {
    static PinchScratch scratch;
    return scratch;
}

} // namespace

bool PinchActive(PcRenderContext* context) {
    if (!context)
        return false;
    const Effects::State& state = Effects::CurrentState();
    const Effects::PinchParameters& p = state.pinch;
    // The index is checked against the game's switch count before the array is read.
    const bool switched =
        Effects::Pinch < Effects::SwitchCount(Core::CurrentGame()) && state.switches[Effects::Pinch] != 0;
    // Matches the byte used as vertex alpha: 0.9 and 256 both give 0 and count as unset, while
    // 300.7 gives 44. The finite check comes first because fmod of an infinity is NaN, which would
    // compare as not 0.
    const bool alphaSet = std::isfinite(p.alpha) && std::fmod(std::trunc(p.alpha), 256.0f) != 0.0f;
    return switched && context->pixelShaders.valid[4] && Config::CurrentSettings().video.pinchEnabled &&
           p.gridSize > 0.0f && p.exponent != 0.0f && alphaSet;
}

bool ApplyPinch(PcRenderContext* context, IDirect3DTexture9* sceneA, IDirect3DSurface9* a,
                IDirect3DSurface9* frame) {
    if (!context || !context->device || !sceneA || !a || !frame)
        return false;
    const Effects::PinchParameters& p = Effects::CurrentState().pinch;
    PinchScratch& scratch = Scratch();
    // Built before any device state is touched, so an empty grid returns with the device
    // unchanged.
    Effects::BuildPinchGrid(p, context->width, context->height, scratch.grid);
    const auto& points = scratch.grid.pinchVertices;
    const auto& indices = scratch.grid.pinchIndices;
    if (points.empty() || indices.empty())
        return false;
    IDirect3DDevice9* device = context->device;
    DeviceState::SetDepthStencilSurface(device, nullptr);
    DeviceState::SetRenderTarget0(device, frame);
    // Below full alpha the grid blends with what lies under it, so the undistorted scene is put
    // there first.
    if (p.alpha < 255.0f)
        DeviceState::StretchRect(device, a, frame);
    if (context->pixelShaders.shaders[4])
        DeviceState::SetPixelShader(device, context->pixelShaders.shaders[4]);
    // A is sampled here and so cannot be the target too; that is why the draw goes to the frame
    // target and is copied back.
    DeviceState::SetTexture(device, 0, sceneA);
    const bool wireframe = p.wireframe != 0;
    std::uint32_t colour = 0;
    if (wireframe) {
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
        DeviceState::SetRenderState(device, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    } else {
        DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
        DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // An alpha of 128.6 is cut to 128 and gives 0x80FFFFFF; in wireframe the colour stays 0
        // with blending off.
        colour = (static_cast<std::uint32_t>(std::fmod(std::trunc(p.alpha), 256.0f)) << 24) | 0x00FFFFFFu;
    }
    scratch.vertices.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        scratch.vertices[i] = {points[i].x, points[i].y, 1.0f, 1.0f, colour, points[i].u, points[i].v};
    DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    // The grid's own flag says how its indices are laid out: 600 indices make 300 lines or 200
    // triangles.
    const D3DPRIMITIVETYPE type = scratch.grid.pinchWireframe ? D3DPT_LINELIST : D3DPT_TRIANGLELIST;
    const std::uint32_t perPrimitive = type == D3DPT_LINELIST ? 2u : 3u;
    HRESULT drawn = D3D_OK;
    {
        DeviceLock lock;
        // The draw goes straight to the device, so state still pending in DeviceState has to reach
        // it first; if that fails, nothing is drawn.
        drawn = DeviceState::FlushPending(device);
        if (SUCCEEDED(drawn))
            drawn = device->DrawIndexedPrimitiveUP(
                type, 0, static_cast<UINT>(points.size()), static_cast<UINT>(indices.size() / perPrimitive),
                indices.data(), D3DFMT_INDEX32, scratch.vertices.data(), sizeof(PinchDrawVertex));
        // Direct3D 9 clears stream 0 and the index buffer after an indexed draw from user memory,
        // so the tracked bindings no longer hold.
        DeviceState::MarkUserDrawStale(device, true);
    }
    // The fill mode goes back to solid in either case, so that wireframe does not leak into later
    // draws.
    DeviceState::SetRenderState(device, D3DRS_FILLMODE, D3DFILL_SOLID);
    DeviceState::SetRenderTarget0(device, a);
    DeviceState::StretchRect(device, frame, a);
    DeviceState::SetPixelShader(device, nullptr);
    return SUCCEEDED(drawn);
}

} // namespace Engine::Render::DX9
