/*
 * Blurs an image toward its centre by repeatedly averaging it with a slightly enlarged copy of
 * itself. Create compiles the pixel program and makes a private target; Apply sets the state for a
 * screen quad and runs four passes that alternate between that target and the caller's surface,
 * with the constants from PassZooms. Create must have succeeded before Apply can draw, and its
 * size must match the caller's image. The target lives in the default pool, so Release has to run
 * before a device reset.
 */
#include "render/dx9/screen/RadialBlur.h"

#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxPrograms.h"
#include "render/dx9/postfx/PostFxState.h"

#include <bit>
#include <string_view>
#include <utility>

namespace Engine::Render::DX9 {
namespace {

// With zoom = (d, d, a, a) and d = 1 - 2a, coordinates 0 to 1 map to a to 1 - a, and 0.5 stays
// where it is: the second sample is enlarged about the centre.
constexpr std::string_view RadialBlurSource = R"(sampler2D image : register(s0);
float4 zoom : register(c0);

float4 main(float2 uv : TEXCOORD0) : COLOR0
{
    float3 colour = tex2D(image, uv).rgb + tex2D(image, uv * zoom.xy + zoom.zw).rgb;
    return float4(colour * 0.5, 1.0);
}
)";

struct RadialQuadVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(RadialQuadVertex) == 24);

// All exponent bits set means infinity or NaN; the test works on the bits and does not rely on
// float comparisons.
bool NotFinite(float value) {
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) == 0x7F800000u;
}

} // namespace

// The new objects stay in locals until all of them exist, so after a failure the members are still
// as Release left them.
bool RadialBlur::Create(IDirect3DDevice9* target, std::uint32_t w, std::uint32_t h) {
    Release();
    if (!target || w == 0 || h == 0)
        return false;
    IDirect3DPixelShader9* shader =
        CompilePixelProgram(target, RadialBlurSource, "RadialBlur", "main", nullptr);
    if (!shader)
        return false;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(target->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     &texture, nullptr)) ||
        !texture || FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
        ReleaseAndClear(surface);
        ReleaseAndClear(texture);
        ReleaseAndClear(shader);
        return false;
    }
    pixelShader = shader;
    targetTexture = texture;
    targetSurface = surface;
    device = target;
    width = w;
    height = h;
    return true;
}

// Also runs on an object that was never created, as Create calls it first. The device pointer is
// only cleared, as no reference to it is held.
void RadialBlur::Release() {
    ReleaseAndClear(targetSurface);
    ReleaseAndClear(targetTexture);
    ReleaseAndClear(pixelShader);
    device = nullptr;
    width = 0;
    height = 0;
}

bool CreateGameRadialBlur(RadialBlur*& slot, IDirect3DDevice9* device, std::uint32_t width,
                          std::uint32_t height, int game) {
    if (game != 2)
        return true;
    // A repeated call, as after a reset, reuses the object. If Create fails the object stays in
    // the slot without a device, and the slot's owner still has to delete it.
    if (!slot)
        slot = new RadialBlur();
    return slot->Create(device, width, height);
}

std::array<std::array<float, 4>, 4> RadialBlur::PassZooms(float strength) {
    std::array<std::array<float, 4>, 4> zooms{};
    // Strength 1 gives a = 0.125, 0.0625, 0.03125 and 0.015625, with d = 0.75, 0.875, 0.9375 and
    // 0.96875.
    float a = strength / 8.0f;
    for (auto& zoom : zooms) {
        const float d = 1.0f - 2.0f * a;
        zoom = {d, d, a, a};
        a /= 2.0f;
    }
    return zooms;
}

bool RadialBlur::Apply(float strength, IDirect3DTexture9* src, IDirect3DSurface9* dst) {
    if (NotFinite(strength))
        return false;
    // Tested before the device, so strength 0 succeeds even when the blur was never created.
    if (strength == 0.0f)
        return true;
    // The object's own texture or surface is refused because a pass would then read the target it
    // is writing.
    if (!device || !src || !dst || src == targetTexture || dst == targetSurface)
        return false;

    bool stateSet = SetScreenQuadInput(device);
    // The result is combined after the call was made, so one failure does not stop the remaining
    // states from being set.
    const auto keep = [&stateSet](HRESULT result) { stateSet = SUCCEEDED(result) && stateSet; };
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> states[] = {
        {D3DRS_ZENABLE, FALSE},
        {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_SCISSORTESTENABLE, FALSE},
        {D3DRS_SRGBWRITEENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE,
         D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE}};
    for (const auto& [state, value] : states)
        keep(DeviceState::SetRenderState(device, state, value));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_SRGBTEXTURE, FALSE));

    // Direct3D 9 puts pixel centres on whole numbers. Shifting the quad by half a pixel lines them
    // up with the texels: at width 640, pixel 0 gets u = 0.5 / 640, the centre of texel 0.
    const float right = static_cast<float>(width) - 0.5f;
    const float bottom = static_cast<float>(height) - 0.5f;
    const RadialQuadVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                      {right, -0.5f, 0, 1, 1, 0},
                                      {right, bottom, 0, 1, 1, 1},
                                      {-0.5f, bottom, 0, 1, 0, 1}};
    // Setting a render target resets the viewport to that target's full size, so each pass applies
    // this one afterwards.
    const D3DVIEWPORT9 viewport{0, 0, width, height, 0.0f, 1.0f};

    bool drawn = stateSet;
    const auto zooms = PassZooms(strength);
    // Even passes go from src to the private target, odd ones from there to dst. As dst is the
    // surface of src, pass 2 reads what pass 1 wrote, and the even count leaves the result in dst.
    for (std::uint32_t pass = 0; pass < 4 && drawn; ++pass) {
        const bool even = pass % 2 == 0;
        IDirect3DTexture9* from = even ? src : targetTexture;
        IDirect3DSurface9* to = even ? targetSurface : dst;
        // The texture is unbound first because the last pass's source is this pass's target. The
        // chain stops at the first failing call, which also ends the loop.
        drawn = SUCCEEDED(DeviceState::SetTexture(device, 0, nullptr)) &&
                SUCCEEDED(DeviceState::SetRenderTarget0(device, to)) &&
                SUCCEEDED(device->SetViewport(&viewport)) &&
                SUCCEEDED(DeviceState::SetTexture(device, 0, from)) &&
                SUCCEEDED(DeviceState::SetPixelShader(device, pixelShader)) &&
                SUCCEEDED(DeviceState::SetPixelShaderConstantF(device, 0, zooms[pass].data(), 1)) &&
                SUCCEEDED(DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad,
                                                       sizeof(RadialQuadVertex)));
    }

    // The closing calls run whatever happened before.
    bool closed = SUCCEEDED(DeviceState::SetTexture(device, 0, nullptr));
    {
        // A failure in an even pass can leave the private target bound, so dst is set again here.
        // The call goes directly to the device, hence the lock and the flush before it.
        DeviceLock lock;
        DeviceState::FlushPending(device);
        closed = SUCCEEDED(device->SetRenderTarget(0, dst)) && closed;
    }
    closed = SUCCEEDED(DeviceState::SetPixelShader(device, nullptr)) && closed;
    return drawn && closed;
}

} // namespace Engine::Render::DX9
