/*
 * Draws water surfaces over the scene in two passes across the same entry list. The first copies
 * the back buffer to auxiliary texture 0 and builds texture 3, whose colour is the scene and whose
 * alpha marks visible water. The second draws the surfaces that have normals into the back buffer
 * through the water shaders, reading texture 3 on stages 1 to 3. Afterwards the states changed on
 * the way are set for the world's later draws. Each pass must leave the back buffer bound, since
 * the mask cannot be a render target and a texture at once.
 */
#include "render/dx9/water/WaterPass.h"

#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxState.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/FrameQueues.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/VertexLighting.h"

#include <cstring>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t WaterWriteRgb =
    D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE;
constexpr std::uint32_t WaterWriteAll = WaterWriteRgb | D3DCOLORWRITEENABLE_ALPHA;

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE: 12 bytes of position and 4 of colour. The device reads it
// by that layout, hence the size check.
struct MaskVertex {
    float x, y, z;
    std::uint32_t colour;
};
static_assert(sizeof(MaskVertex) == 16);

// Position, normal, colour and one coordinate pair, 12 + 12 + 4 + 8 = 36 bytes, in the order the
// vertex format in DrawWaterWithPrograms fixes.
struct WaterVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(WaterVertex) == 36);

// The surfaces in our water list carry no texture-generation matrix of their own: the identity maps the
// surface's x and y straight onto the perturbation coordinates.
constexpr float WaterIdentityTexGen[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The address of the source is the key by which neighbouring entries share device setup. It is
// only compared, not followed.
std::uint64_t WaterKey(const WaterDrawEntry& entry) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry.source));
}

// The least both passes need: a transform, positions, indices and one whole triangle. Normals and
// texture coordinates may still be null here.
bool DrawableWater(const WaterDrawEntry& entry) {
    return entry.drawTransform && entry.positions && entry.indices && entry.vertexCount > 0 &&
           entry.indexCount >= 3;
}

// Only a transform flagged as scaled is expanded; others are taken as they are. The raw copy
// relies on both matrix types having the same size and element order.
Math::Matrix4 WaterWorldMatrix(const WaterDrawEntry& entry) {
    const Math::Transform::Value world =
        entry.drawFlags.hasScale ? VertexLighting::ExpandWorldMatrix(*entry.drawTransform, entry.drawFlags)
                                 : *entry.drawTransform;
    Math::Matrix4 m;
    static_assert(sizeof m.m == sizeof world.m);
    std::memcpy(&m.m[0][0], &world.m[0][0], sizeof m.m);
    return m;
}

// The result points into the argument. Passing a temporary works only because it lives until the
// end of the calling expression, so the pointer must not be kept.
const D3DMATRIX* WaterDeviceMatrix(const Math::Matrix4& m) {
    static_assert(sizeof(D3DMATRIX) == sizeof(m.m));
    return reinterpret_cast<const D3DMATRIX*>(&m.m[0][0]);
}

// Whole division drops an incomplete last triangle: 8 indices give 2 triangles.
std::uint32_t WaterPrimitives(const WaterDrawEntry& entry) {
    return static_cast<std::uint32_t>(entry.indexCount / 3);
}

// Steps 4-7: the scene copy and the masked scene in the fourth auxiliary target; the back buffer is
// bound again at the end. False at the first failing step.
bool BuildWaterMask(PcRenderContext* context, IDirect3DSurface9* backBuffer,
                    const D3DSURFACE_DESC& description, const WaterDrawEntry* entries, std::size_t count,
                    std::vector<MaskVertex>& vertices) {
    IDirect3DDevice9* device = context->device;
    IDirect3DTexture9* copy = context->auxiliaryTargets.textures[0];
    IDirect3DTexture9* masked = context->auxiliaryTargets.textures[3];
    // The auxiliary textures are about to become targets, and Direct3D 9 does not allow a texture
    // to be sampled while it is rendered to, so the stages are emptied first.
    for (std::uint32_t stage = 0; stage < 4; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
    IDirect3DSurface9* copySurface = nullptr;
    if (FAILED(copy->GetSurfaceLevel(0, &copySurface)) || !copySurface)
        return false;
    const bool copied =
        copySurface == backBuffer || SUCCEEDED(DeviceState::StretchRect(device, backBuffer, copySurface));
    // Released before the result is tested, so neither outcome leaks the reference from
    // GetSurfaceLevel.
    ReleaseAndClear(copySurface);
    if (!copied)
        return false;

    IDirect3DSurface9* maskSurface = nullptr;
    if (FAILED(masked->GetSurfaceLevel(0, &maskSurface)) || !maskSurface)
        return false;
    const D3DVIEWPORT9 viewport{0, 0, description.Width, description.Height, 0.0f, 1.0f};
    // The order matters: binding a target resets the viewport, and the clear acts on the target
    // and viewport then in force. Clearing to 0 makes alpha 0 mean no water.
    const bool bound = SUCCEEDED(DeviceState::SetRenderTarget0(device, maskSurface)) &&
                       SUCCEEDED(device->SetViewport(&viewport)) &&
                       SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
    ReleaseAndClear(maskSurface);
    if (!bound) {
        DeviceState::SetRenderTarget0(device, backBuffer);
        return false;
    }

    // With an identity view, the world matrices alone must carry the vertices into camera space
    // before the projection is applied.
    const Math::Matrix4 identity = Math::Matrix4::Identity();
    DeviceState::SetTransform(device, D3DTS_VIEW, WaterDeviceMatrix(identity));
    DeviceState::SetTransform(device, D3DTS_PROJECTION,
                              WaterDeviceMatrix(context->projectionCache.projection));
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetPixelShader(device, nullptr);
    // The depth test keeps hidden water out of the mask. Depth writes stay off so that the second
    // pass can test the same surfaces against the unchanged scene depth.
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> maskStates[] = {
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, WaterWriteAll},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZWRITEENABLE, FALSE}};
    for (const auto& [state, value] : maskStates)
        DeviceState::SetRenderState(device, state, value);
    // Stage 0 passes the vertex colour through, and every mask vertex is opaque white, so covered
    // pixels get alpha 255.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_DIFFUSE);

    // A null source gives key 0, the same as the starting value, so a separate flag marks the
    // first entry.
    bool firstKey = true;
    std::uint64_t previousKey = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const WaterDrawEntry& entry = entries[i];
        if (!DrawableWater(entry))
            continue;
        // The matrix is set only when the source changes from the last drawn entry, so consecutive
        // entries of one source are drawn with the first one's transform.
        if (firstKey || WaterKey(entry) != previousKey)
            DeviceState::SetTransform(device, D3DTS_WORLD, WaterDeviceMatrix(WaterWorldMatrix(entry)));
        firstKey = false;
        previousKey = WaterKey(entry);
        vertices.resize(entry.vertexCount);
        for (std::uint32_t v = 0; v < entry.vertexCount; ++v)
            vertices[v] = {entry.positions[3 * v], entry.positions[3 * v + 1], entry.positions[3 * v + 2],
                           0xFFFFFFFFu};
        DeviceState::DrawIndexedTrianglesUP(device, entry.vertexCount, WaterPrimitives(entry), entry.indices,
                                            vertices.data(), sizeof(MaskVertex));
    }

    // The scene's colour under the mask: alpha keeps the water.
    DeviceState::SetRenderState(device, D3DRS_ZENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, FALSE);
    // Writing only red, green and blue replaces the white of the mask with the scene while alpha
    // stays. A water pixel ends as scene colour with alpha 255, any other as scene colour with
    // alpha 0.
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, WaterWriteRgb);
    DeviceState::SetTexture(device, 0, copy);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawPostFxRect(
        context, {0.0f, 0.0f, static_cast<float>(description.Width), static_cast<float>(description.Height)},
        0xFFFFFFFFu, FullTextureRect);
    DeviceState::SetTexture(device, 0, nullptr);
    // The mask must stop being the render target before the next pass binds it as a texture. The
    // viewport is set after this because the change of target resets it.
    DeviceState::SetRenderTarget0(device, backBuffer);
    device->SetViewport(&viewport);
    return true;
}

// Steps 8-9: each entry with normals through the water programs.
void DrawWaterWithPrograms(PcRenderContext* context, const WaterDrawEntry* entries, std::size_t count,
                           std::vector<WaterVertex>& vertices) {
    IDirect3DDevice9* device = context->device;
    VertexShaderGenerator& generator = context->vertexShaders;
    generator.SetAllDirty();
    // These two constants are the same for all surfaces and are set once; registers 14, 21 and 22
    // follow in the loop. After a refusal here the caller still restores the state.
    if (FAILED(DeviceState::SetVertexShader(device, context->waterVertexShader)) ||
        FAILED(DeviceState::SetVertexShaderConstantF(device, 12, WaterPerturbation.data(), 1)) ||
        FAILED(DeviceState::SetVertexShaderConstantF(device, 13, WaterBlend.data(), 1)))
        return;
    DeviceState::SetPixelShader(device, context->pixelShaders.shaders[10]);
    // Water replaces the colour beneath it, without blending, and leaves the target's alpha alone.
    // Depth is written this time, so later depth-tested draws see the water surface.
    const std::pair<D3DRENDERSTATETYPE, std::uint32_t> drawStates[] = {
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_ALPHATESTENABLE, FALSE},
        {D3DRS_COLORWRITEENABLE, WaterWriteRgb},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_ZENABLE, TRUE},
        {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO}};
    for (const auto& [state, value] : drawStates)
        DeviceState::SetRenderState(device, state, value);
    // All three stages read the same masked scene. The projected flag divides the coordinates by
    // their last component before the lookup, and clamping keeps lookups past the screen edge on
    // the border texels.
    for (std::uint32_t stage = 1; stage <= 3; ++stage) {
        DeviceState::SetTexture(device, stage, context->auxiliaryTargets.textures[3]);
        DeviceState::SetTextureStageState(device, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }

    const Math::Matrix4& projection = context->projectionCache.projection;
    bool firstKey = true;
    std::uint64_t previousKey = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const WaterDrawEntry& entry = entries[i];
        // Entries without normals or a surface took part in the mask but are not drawn here.
        if (!DrawableWater(entry) || !entry.second || !entry.surface)
            continue;
        const float* m = WaterIdentityTexGen;
        if (firstKey || WaterKey(entry) != previousKey) {
            // Without a texture, stage 0 is set to null so that the previous surface's texture
            // does not carry over.
            IDirect3DTexture9* texture =
                entry.texture
                    ? TextureCache::Get(*static_cast<const Resource::Textures::Texture*>(entry.texture))
                    : nullptr;
            DeviceState::SetTexture(device, 0, texture);
            // Each row takes one column of the matrix, scaled by -0.5 and offset by 0.5. The
            // identity gives (-0.5, 0, 0, 0.5) for register 21; its dot product with (x, y, z, 1)
            // takes x = -1 to 1 and x = 1 to 0.
            const float c21[4] = {-0.5f * m[0], -0.5f * m[4], -0.5f * m[8], 0.5f};
            const float c22[4] = {-0.5f * m[1], -0.5f * m[5], -0.5f * m[9], 0.5f};
            DeviceState::SetVertexShaderConstantF(device, 21, c21, 1);
            DeviceState::SetVertexShaderConstantF(device, 22, c22, 1);
            DeviceState::SetVertexShaderConstantF(device, 14, entry.colour, 1);
        }
        // Recorded before the transform can fail, since the texture and constants for this key are
        // set by then. Unlike in the mask pass, the transform is set for every entry.
        firstKey = false;
        previousKey = WaterKey(entry);
        if (!generator.SetTransformConstants(WaterWorldMatrix(entry), projection))
            continue;
        vertices.resize(entry.vertexCount);
        // The separate streams are interleaved here, three floats each for position and normal and
        // two for the coordinates, which become 0 when the entry has none.
        for (std::uint32_t v = 0; v < entry.vertexCount; ++v) {
            const float* p = entry.positions + 3 * v;
            const float* n = entry.second + 3 * v;
            const float u = entry.third ? entry.third[2 * v] : 0.0f;
            const float t = entry.third ? entry.third[2 * v + 1] : 0.0f;
            vertices[v] = {p[0], p[1], p[2], n[0], n[1], n[2], 0xFFFFFFFFu, u, t};
        }
        DeviceState::SetFVF(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        DeviceState::DrawIndexedTrianglesUP(device, entry.vertexCount, WaterPrimitives(entry), entry.indices,
                                            vertices.data(), sizeof(WaterVertex));
    }
}

// Step 10: what the world's later draws expect back.
void RestoreAfterWater(PcRenderContext* context) {
    IDirect3DDevice9* device = context->device;
    DeviceState::SetVertexShader(device, nullptr);
    for (std::uint32_t stage = 0; stage < 4; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
    // A projected flag left on would keep dividing the coordinates of later draws that use these
    // stages.
    for (std::uint32_t stage = 1; stage <= 3; ++stage)
        DeviceState::SetTextureStageState(device, stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Undoes the colour-only writes, the disabled culling and, should the water programs have been
    // refused, the depth writes the mask pass turned off.
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE, WaterWriteAll);
    DeviceState::SetRenderState(device, D3DRS_CULLMODE, D3DCULL_CW);
    DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, TRUE);
    ResetVertexKeyMaterial(context);
    if (context->pixelShaders.created[0])
        SetDefaultTextureStages(device);
    // The state was changed here outside the render mode's own record, so all its group bits are
    // set rather than leaving them as if nothing had changed.
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
}

} // namespace

// Shaders and auxiliary targets are requested before anything is drawn, so if one is unavailable
// the scene stays as it was, without water effects.
void DrawWaterSurfaces(PcRenderContext* context, const WaterDrawEntry* entries, std::size_t count) {
    if (!context || !context->device || !entries || count == 0 || !context->inScene ||
        !Config::CurrentSettings().video.waterEffectsEnabled)
        return;
    VertexShaderMgr::CreateWaterShader(context);
    if (!context->waterVertexShader || !PixelShaderMgr::CreateWaterProfile(context))
        return;
    IDirect3DDevice9* device = context->device;
    IDirect3DSurface9* backBuffer = nullptr;
    D3DSURFACE_DESC description{};
    // GetRenderTarget adds a reference, which each later way out of the function has to release.
    if (FAILED(device->GetRenderTarget(0, &backBuffer)) || !backBuffer)
        return;
    if (FAILED(backBuffer->GetDesc(&description)) ||
        !PcRenderContext::CreateAuxiliaryPostFxTargets(context, description, false) ||
        !context->auxiliaryTargets.textures[0] || !context->auxiliaryTargets.textures[3]) {
        ReleaseAndClear(backBuffer);
        return;
    }
    std::vector<MaskVertex> maskVertices;
    std::vector<WaterVertex> waterVertices;
    // The mask's failing steps all come before it changes render or stage states, so the restore
    // is needed only on success. It also runs when the water programs were refused, because the
    // mask pass has changed states by then.
    if (BuildWaterMask(context, backBuffer, description, entries, count, maskVertices)) {
        DrawWaterWithPrograms(context, entries, count, waterVertices);
        RestoreAfterWater(context);
    }
    ReleaseAndClear(backBuffer);
}

} // namespace Engine::Render::DX9
