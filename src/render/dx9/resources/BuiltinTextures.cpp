/*
 * Builds the renderer's power-curve textures and binds these, the palette or the noise texture to
 * a sampler by number. The curves are computed once on the CPU and uploaded through system-memory
 * copies. Slots 0 to 7 hold the textures that are bound and slots 8 to 15 their copies, a split
 * that the creation and both release functions depend on.
 */
#include "render/dx9/resources/BuiltinTextures.h"

#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Engine::Render::DX9 {

// Curve j raises i / 255 to the power 2^j, so the exponents run from 1 to 128. The result is
// truncated: for j = 1 and i = 128 it is about 0.252 * 255 = 64.25, stored as 64.
const PowerCurveTable& PowerCurves() {
    static const PowerCurveTable table = [] {
        PowerCurveTable curves{};
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 256; ++i) {
                const float base = static_cast<float>(i) / 255.0f;
                const float power = std::min(1.0f, std::pow(base, static_cast<float>(1 << j)));
                curves[j][i] = static_cast<std::uint8_t>(255.0 * static_cast<double>(power));
            }
        return curves;
    }();
    return table;
}

// Numbers 0 to 7 select a power curve, 8 the palette and 9 the noise; a higher number leaves the
// sampler as it is.
void BindBuiltinTexture(vur::render::PcRenderContext* context, std::uint32_t sampler, std::uint32_t which) {
    if (!context || !context->device || which > 9)
        return;
    IDirect3DBaseTexture9* texture = nullptr;
    if (which < 8)
        texture = context->powerCurveTextures[which];
    else if (which == 8) {
        // Made again when the screen effects' palette changed since it was filled.
        if (!context->paletteTexture ||
            context->paletteStamp != FX::ScreenEffects::CurrentState().monochrome.changeCounter)
            vur::render::PcRenderContext::CreatePaletteTexture(context);
        texture = context->paletteTexture;
    } else
        texture = context->noise.noise;
    DeviceState::SetTexture(context->device, sampler, texture);
}

} // namespace Engine::Render::DX9

namespace vur::render {

namespace {

void ReleaseTexture(IDirect3DTexture9*& texture) {
    if (texture)
        texture->Release();
    // Nulling the slot makes a repeated release do nothing.
    texture = nullptr;
}

} // namespace

void PcRenderContext::CreatePowerCurveTextures(PcRenderContext* context) {
    using Engine::Render::DX9::PowerCurves;
    IDirect3DDevice9* device = context->device;
    if (!device)
        return;
    std::vector<std::uint32_t> texels(256 * 256);
    for (int j = 0; j < 8; ++j) {
        const auto& curve = PowerCurves()[j];
        // The row sets alpha and the column an equal red, green and blue. On curve 1, x = 128 and
        // y = 255 give 0xFF404040.
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                texels[y * 256 + x] = static_cast<std::uint32_t>(curve[y]) << 24 | curve[x] * 0x010101u;
        IDirect3DTexture9*& texture = context->powerCurveTextures[j];
        IDirect3DTexture9*& copy = context->powerCurveTextures[8 + j];
        ReleaseTexture(texture);
        ReleaseTexture(copy);
        // A plain default-pool texture cannot be locked, so the texels go into the system-memory
        // copy and UpdateTexture transfers them. A failure skips just this curve.
        if (FAILED(
                device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) ||
            FAILED(
                device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)))
            continue;
        D3DLOCKED_RECT locked{};
        if (FAILED(copy->LockRect(0, &locked, nullptr, 0)))
            continue;
        // Copied row by row because the driver's pitch may exceed the 1024 bytes of 256 four-byte
        // texels.
        for (int y = 0; y < 256; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) +
                            static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                        &texels[y * 256], 1024);
        copy->UnlockRect(0);
        device->UpdateTexture(copy, texture);
    }
}

void PcRenderContext::ReleasePowerCurveTextures(PcRenderContext* context) {
    for (IDirect3DTexture9*& texture : context->powerCurveTextures)
        ReleaseTexture(texture);
}

// Default-pool textures must go before a Reset, while system-memory ones may stay.
void PcRenderContext::ReleasePowerCurveTexturesForReset(PcRenderContext* context) {
    for (int j = 0; j < 8; ++j) {
        ReleaseTexture(context->powerCurveTextures[j]);
        if (IDirect3DTexture9* copy = context->powerCurveTextures[8 + j])
            copy->PreLoad();
    }
}

// The full release, including the system-memory curve copies.
void PcRenderContext::ReleaseTextureResources(PcRenderContext* context) {
    ReleaseShadowMaps(context);
    Engine::Render::DX9::TextureCache::Clear();
    ReleasePowerCurveTextures(context);
    ReleaseTexture(context->paletteTexture);
    ReleaseTexture(context->noise.noise);
}

} // namespace vur::render
