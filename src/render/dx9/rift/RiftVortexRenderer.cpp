/*
 * Owns the shaders and back buffer copies of the rift vortex and issues its two draws. A device
 * must be set first; the shaders are then made on the first draw that needs them, from the
 * programs compiled in the background. CaptureSnapshot has to fill the scene snapshot before
 * DrawSwirl samples it. Each draw sets all the states it depends on, carries on past a failed
 * setting but skips the geometry, and unbinds its shaders at the end. ReleaseDeviceObjects must
 * run before a device reset, since the snapshots live in the default pool.
 */
#include "render/dx9/rift/RiftVortexRenderer.h"

#include "core/Log.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/RiftVortex.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine::Render::DX9::RiftVortex {
namespace {

// Clearing the description and the flag along with the pointers makes the next capture create a
// new texture, and makes DrawSwirl pass over an empty departing snapshot.
void ReleaseSnapshot(Snapshot& snapshot) {
    ReleaseAndClear(snapshot.surface);
    ReleaseAndClear(snapshot.texture);
    snapshot.description = {};
    snapshot.ok = false;
}

// The blob must not be null; CompilePrograms hands programs out only when all four exist.
const DWORD* BlobCode(const D3D9::ComRef<ID3DBlob>& blob) {
    return static_cast<const DWORD*>(blob->GetBufferPointer());
}

// Sets a render state through the state cache; an unchanged value costs no device call.
bool SetRiftState(IDirect3DDevice9* device, D3DRENDERSTATETYPE state, DWORD value) {
    return SUCCEEDED(DeviceState::SetRenderState(device, state, value));
}

constexpr DWORD AllChannels = D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE |
                              D3DCOLORWRITEENABLE_ALPHA;

// The states of both vortex draws: the tunnel tests and writes depth (LESSEQUAL), the swirl does
// neither; no blending, alpha test, stencil or fog, no culling, every channel written.
bool SetVortexStates(IDirect3DDevice9* device, bool depth) {
    // The results are gathered with &= rather than &&, so every state is still set after one has
    // failed.
    bool ok = SetRiftState(device, D3DRS_ZENABLE, depth ? TRUE : FALSE);
    ok &= SetRiftState(device, D3DRS_ZWRITEENABLE, depth ? TRUE : FALSE);
    if (depth)
        ok &= SetRiftState(device, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ok &= SetRiftState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    ok &= SetRiftState(device, D3DRS_ALPHATESTENABLE, FALSE);
    ok &= SetRiftState(device, D3DRS_STENCILENABLE, FALSE);
    ok &= SetRiftState(device, D3DRS_FOGENABLE, FALSE);
    ok &= SetRiftState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    ok &= SetRiftState(device, D3DRS_COLORWRITEENABLE, AllChannels);
    return ok;
}

} // namespace

// The vertices lie in draw order: the strip at 0, the bottom fan at 194 and the top fan at 292,
// 390 in all. DrawTunnel relies on these offsets.
const std::array<Float3, TubeVertexCount>& TubeMesh() {
    static const std::array<Float3, TubeVertexCount> mesh = [] {
        std::array<Float3, TubeVertexCount> vertices{};
        std::uint32_t at = 0;
        const double step = 2.0 * std::numbers::pi / TubeSegments;
        // The loop includes TubeSegments itself, repeating the first angle to close the seam: 97
        // pairs make 194 vertices, one pair every 3.75 degrees.
        for (std::uint32_t k = 0; k <= TubeSegments; ++k) {
            const float c = static_cast<float>(std::cos(k * step));
            const float s = static_cast<float>(std::sin(k * step));
            vertices[at++] = {c, s, 0.0f};
            vertices[at++] = {c, s, 1.0f};
        }
        for (float z : {0.0f, 1.0f}) {
            // Each fan starts with its centre, followed by 97 rim points, the last again closing
            // the circle.
            vertices[at++] = {0.0f, 0.0f, z};
            for (std::uint32_t k = 0; k <= TubeSegments; ++k)
                vertices[at++] = {static_cast<float>(std::cos(k * step)),
                                  static_cast<float>(std::sin(k * step)), z};
        }
        return vertices;
    }();
    return mesh;
}

void Renderer::ReleaseDeviceObjects() {
    ReleaseSnapshot(departing);
    ReleaseSnapshot(scene);
    ReleaseAndClear(tunnelVertex);
    ReleaseAndClear(tunnelPixel);
    ReleaseAndClear(quadVertex);
    ReleaseAndClear(swirlPixel);
    // A new device gets a fresh attempt even if the shaders could not be made on the old one. The
    // compiled programs are kept elsewhere and survive this call.
    failed = false;
    device = nullptr;
}

void Renderer::Release() {
    ReleaseDeviceObjects();
}

bool Renderer::EnsureShaders() {
    // One pointer stands for all four shaders, because a failure part way releases those already
    // made.
    if (tunnelVertex)
        return true;
    if (!device || failed)
        return false;
    // Blocks until the background compile is finished, so an early StartCompile spares the first
    // draw the wait.
    const Programs* programs = WaitPrograms();
    // The name follows the shader being made, so the warning tells which one failed. If the
    // programs themselves are missing, it stays at the first name with E_FAIL.
    const char* name = "RiftTunnelVertex";
    HRESULT result = E_FAIL;
    if (programs) {
        result = device->CreateVertexShader(BlobCode(programs->tunnelVertex), &tunnelVertex);
        if (SUCCEEDED(result)) {
            name = "RiftTunnelPixel";
            result = device->CreatePixelShader(BlobCode(programs->tunnelPixel), &tunnelPixel);
        }
        if (SUCCEEDED(result)) {
            name = "RiftQuadVertex";
            result = device->CreateVertexShader(BlobCode(programs->quadVertex), &quadVertex);
        }
        if (SUCCEEDED(result)) {
            name = "RiftSwirlPixel";
            result = device->CreatePixelShader(BlobCode(programs->swirlPixel), &swirlPixel);
        }
        if (SUCCEEDED(result))
            return true;
    }
    Log::Warn(
        Log::Format("render: rift vortex shader %s is unavailable (0x%08lX)", name, HresultBits(result)));
    ReleaseAndClear(tunnelVertex);
    ReleaseAndClear(tunnelPixel);
    ReleaseAndClear(quadVertex);
    ReleaseAndClear(swirlPixel);
    // Keeps later draws from trying again and logging the same warning every frame.
    failed = true;
    return false;
}

bool Renderer::DrawTunnel(const float viewProjection[16], const float camera[3], float viewDistance,
                          const TunnelState& state, float seconds) {
    if (!state.active)
        return false;
    // The tube is cut to the part near the camera. With the camera at height 100, a view distance
    // of 1000 and bounds of -500 and 2000, it runs from -500 (the bound, above -800) to 1000 (the
    // distance, below 2000).
    const float low = std::max(camera[2] - 0.9f * viewDistance, state.lowZ);
    const float high = std::min(camera[2] + 0.9f * viewDistance, state.highZ);
    // The negated comparison also refuses a NaN height. The span is tested first, so an empty one
    // never waits for the shaders.
    if (!(low < high) || !EnsureShaders())
        return false;
    bool ok = SetVortexStates(device, true);

    ok &= SUCCEEDED(DeviceState::SetVertexShader(device, tunnelVertex));
    ok &= SUCCEEDED(DeviceState::SetPixelShader(device, tunnelPixel));
    // The register numbers below are a contract with the program texts: vertex constants 0 to 3
    // hold the matrix, 4 the tube and 5 its span; pixel constants 64 and 65 hold the eye, with the
    // time in its fourth component, and the focus.
    const float tube[4] = {state.centreX, state.centreY, state.radius, 0.0f};
    const float span[4] = {low, high, 0.0f, 0.0f};
    const float eye[4] = {camera[0], camera[1], camera[2], seconds};
    const float focus[4] = {state.centreX, state.centreY, state.radius, state.focusZ};
    ok &= SUCCEEDED(DeviceState::SetVertexShaderConstantF(device, 0, viewProjection, 4));
    ok &= SUCCEEDED(DeviceState::SetVertexShaderConstantF(device, 4, tube, 1));
    ok &= SUCCEEDED(DeviceState::SetVertexShaderConstantF(device, 5, span, 1));
    ok &= SUCCEEDED(DeviceState::SetPixelShaderConstantF(device, 64, eye, 1));
    ok &= SUCCEEDED(DeviceState::SetPixelShaderConstantF(device, 65, focus, 1));
    ok &= SUCCEEDED(DeviceState::SetFVF(device, D3DFVF_XYZ));

    const Float3* tubeVertices = TubeMesh().data();
    constexpr UINT Stride = sizeof(Float3);
    // Strips and fans make two triangles fewer than they have vertices: 192 for the wall and 96
    // for each cap.
    ok = ok &&
         SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, TubeStripVertices - 2, tubeVertices, Stride));
    ok = ok && SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, TubeFanVertices - 2,
                                                 tubeVertices + TubeStripVertices, Stride));
    ok = ok && SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, TubeFanVertices - 2,
                                                 tubeVertices + TubeStripVertices + TubeFanVertices, Stride));
    ok &= SUCCEEDED(DeviceState::SetVertexShader(device, nullptr));
    ok &= SUCCEEDED(DeviceState::SetPixelShader(device, nullptr));
    return ok;
}

bool Renderer::CaptureSnapshot(IDirect3DSurface9* source, const D3DSURFACE_DESC& description,
                               Snapshot& snapshot) {
    if (!device || !source)
        return false;
    // The copy is unscaled, so a texture is reused only if size and format both match the source.
    const bool fits = snapshot.texture && snapshot.surface &&
                      snapshot.description.Width == description.Width &&
                      snapshot.description.Height == description.Height &&
                      snapshot.description.Format == description.Format;
    if (!fits) {
        ReleaseSnapshot(snapshot);
        // StretchRect can write to a texture's surface only if the texture is a render target.
        if (FAILED(device->CreateTexture(description.Width, description.Height, 1, D3DUSAGE_RENDERTARGET,
                                         description.Format, D3DPOOL_DEFAULT, &snapshot.texture, nullptr)) ||
            !snapshot.texture || FAILED(snapshot.texture->GetSurfaceLevel(0, &snapshot.surface))) {
            ReleaseSnapshot(snapshot);
            return false;
        }
        snapshot.description = description;
    }
    snapshot.ok = SUCCEEDED(device->StretchRect(source, nullptr, snapshot.surface, nullptr, D3DTEXF_NONE));
    // A failed copy gives up the texture too, so the next capture starts from nothing.
    if (!snapshot.ok)
        ReleaseSnapshot(snapshot);
    return snapshot.ok;
}

bool Renderer::DrawSwirl(IDirect3DSurface9* destination, const D3DSURFACE_DESC& description, float progress,
                         float heldTurn, float seconds, bool sceneAsDeparting) {
    if (!EnsureShaders() || !destination)
        return false;
    const float w = static_cast<float>(description.Width);
    const float h = static_cast<float>(description.Height);
    if (!(w > 0.0f) || !(h > 0.0f))
        return false;
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves half a pixel left and
    // up to line texels up with pixels. Clip space is 2 wide, so half a pixel is 1/w: at a width
    // of 1920 the left edge is at -1 - 1/1920. Each row holds x, y, z, w, u, v, as the vertex
    // format below expects.
    const float quad[4][6] = {{-1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.0f, 1.0f, 0.0f, 0.0f},
                              {1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.0f, 1.0f, 1.0f, 0.0f},
                              {1.0f - 1.0f / w, 1.0f / h - 1.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                              {-1.0f - 1.0f / w, 1.0f / h - 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}};
    const float swirl[4] = {progress, w / h, seconds, heldTurn};
    bool ok = SetVortexStates(device, false);
    for (std::uint32_t sampler = 0; sampler < 2; ++sampler) {
        // Clamping makes lookups that the twist pushes past the border repeat the edge pixel
        // instead of wrapping to the other side.
        ok &= SUCCEEDED(DeviceState::SetSamplerState(device, sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
        ok &= SUCCEEDED(DeviceState::SetSamplerState(device, sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP));
        ok &= SUCCEEDED(DeviceState::SetSamplerState(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
        ok &= SUCCEEDED(DeviceState::SetSamplerState(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
        ok &= SUCCEEDED(DeviceState::SetSamplerState(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE));
    }
    // With no usable departing copy both samplers read the scene. The scene snapshot's own flag is
    // not tested here; the caller draws only after capturing it.
    IDirect3DTexture9* departingTexture =
        sceneAsDeparting || !departing.ok ? scene.texture : departing.texture;
    // The depth buffer is detached before the target changes, so its size need not suit the
    // destination. The viewport follows the target, which resets it.
    ok &= SUCCEEDED(device->SetDepthStencilSurface(nullptr));
    ok &= SUCCEEDED(device->SetRenderTarget(0, destination));
    const D3DVIEWPORT9 viewport{0, 0, description.Width, description.Height, 0.0f, 1.0f};
    ok &= SUCCEEDED(device->SetViewport(&viewport));
    ok &= SUCCEEDED(DeviceState::SetTexture(device, 0, departingTexture));
    ok &= SUCCEEDED(DeviceState::SetTexture(device, 1, scene.texture));
    ok &= SUCCEEDED(DeviceState::SetVertexShader(device, quadVertex));
    ok &= SUCCEEDED(DeviceState::SetPixelShader(device, swirlPixel));
    ok &= SUCCEEDED(DeviceState::SetPixelShaderConstantF(device, 64, swirl, 1));
    ok &= SUCCEEDED(DeviceState::SetFVF(device, D3DFVF_XYZW | D3DFVF_TEX1));
    ok = ok && SUCCEEDED(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]));
    // The snapshots must not stay bound as textures when the next capture writes to them or
    // releases them.
    ok &= SUCCEEDED(DeviceState::SetTexture(device, 0, nullptr));
    ok &= SUCCEEDED(DeviceState::SetTexture(device, 1, nullptr));
    ok &= SUCCEEDED(DeviceState::SetVertexShader(device, nullptr));
    ok &= SUCCEEDED(DeviceState::SetPixelShader(device, nullptr));
    return ok;
}

} // namespace Engine::Render::DX9::RiftVortex
