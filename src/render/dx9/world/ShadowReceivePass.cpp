/*
 * Draws geometry once more with up to two shadow maps projected onto it. The pass binds the maps
 * and their strengths, gives the vertex program one projection matrix per map and the fade ranges,
 * then draws either a cached mesh or a vertex list. Vertex-side values go through the shared
 * generator, whose dirty flags must be raised before the draw for them to count. Afterwards the
 * projection mode, the textures and the projected stages are taken back so that later draws do not
 * inherit them.
 */
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/world/LightConstants.h"

#include <algorithm>

namespace vur::render {

using namespace Engine::Render::DX9;

namespace {

// Texture-coordinate modes of the vertex programs that project one or two shadow maps.
constexpr std::uint8_t OneMapProjection = 3;
constexpr std::uint8_t TwoMapProjection = 4;

// Copies both operands into the math library's matrix type, multiplies there and copies the
// product back.
Matrix4x4 MultiplyMatrices(const Matrix4x4& a, const Matrix4x4& b) {
    Engine::Math::Matrix4 x, y, out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            x.m[r][c] = a[r][c], y.m[r][c] = b[r][c];
    Engine::Math::Multiply4x4(out, x, y);
    Matrix4x4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result[r][c] = out.m[r][c];
    return result;
}

// Turns an offset from the start into a fraction of the range: start 100 and end 150 give 0.02, so
// an offset of 25 becomes 0.5.
float FadeScale(float start, float end) {
    return 1.0f / (end - start);
}

} // namespace

void PcRenderContext::DrawShadowReceivePass(PcRenderContext* context, const std::vector<BatchVertex>& list,
                                            const Matrix4x4& world, const CachedMeshDraw* mesh) {
    IDirect3DDevice9* device = context->device;
    if (!device)
        return;
    const ShadowMaps& maps = context->shadowMaps;
    VertexShaderGenerator& generator = context->vertexShaders;
    // Two is the limit of the pass: there are projection modes for one and two maps, and the fade
    // register has room for two start and scale pairs.
    const std::uint32_t count = std::min<std::uint32_t>(maps.count, 2);
    // Less-or-equal lets geometry pass at the depth it already wrote in an earlier draw.
    DeviceState::SetRenderState(device, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // In depth-texture mode, coordinates outside the map read the white border set below instead
    // of stretching the map's edge texels.
    const std::uint32_t address = maps.depthTextureMode ? D3DTADDRESS_BORDER : D3DTADDRESS_CLAMP;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float constant[4] = {1.0f, 1.0f, 1.0f, maps.strength[i]};
        DeviceState::SetPixelShaderConstantF(device, i, constant, 1);
        // Map i takes pixel constant i but sampler i + 1, so sampler 0 is left alone.
        const std::uint32_t sampler = i + 1;
        DeviceState::SetSamplerState(device, sampler, D3DSAMP_ADDRESSU, address);
        DeviceState::SetSamplerState(device, sampler, D3DSAMP_ADDRESSV, address);
        if (maps.depthTextureMode)
            DeviceState::SetSamplerState(device, sampler, D3DSAMP_BORDERCOLOR, 0xFFFFFFFFu);
        DeviceState::SetSamplerState(device, sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        DeviceState::SetSamplerState(device, sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        DeviceState::SetSamplerState(device, sampler, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Projected stages divide by the last coordinate, which a projected map lookup needs.
        DeviceState::SetTextureStageState(device, sampler, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
        DeviceState::SetTexture(device, sampler, maps.textures[i]);
    }
    // The stage after the last map, stage 3 for two maps, must not keep a projected transform from
    // an earlier setup.
    DeviceState::SetSamplerState(device, count + 1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, count + 1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    DeviceState::SetTextureStageState(device, count + 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);

    // A matrix fills four registers: map 0 gets 12 to 15, map 1 gets 16 to 19.
    for (std::uint32_t i = 0; i < count; ++i)
        StoreTransposedMatrix(generator.constants.data(), 12 + 4 * i,
                              MultiplyMatrices(world, maps.viewProjection[i]));
    if (count > 0) {
        generator.pendingKey.texcoordMode = count == 1 ? OneMapProjection : TwoMapProjection;
        generator.keyDirty = true;
        generator.textureMatricesDirty = true;
    }
    // Start 0 and scale 1 stand in for a map that is not there, so the register is fully defined
    // for any count.
    Float4 fade = {0.0f, 1.0f, 0.0f, 1.0f};
    if (count >= 1)
        fade[0] = maps.fadeStart[0], fade[1] = FadeScale(maps.fadeStart[0], maps.fadeEnd[0]);
    if (count == 2)
        fade[2] = maps.fadeStart[1], fade[3] = FadeScale(maps.fadeStart[1], maps.fadeEnd[1]);
    generator.constants[23] = fade;
    generator.shadowFadeDirty = true;

    if (mesh)
        DrawCachedMesh(context, *mesh);
    else
        DrawBatchVertices(context, list, context->renderMode.lastDrawFlags, true);

    // The key itself is tested, so it is marked dirty only if a projection mode is still pending
    // after the draw.
    if (generator.pendingKey.texcoordMode == OneMapProjection ||
        generator.pendingKey.texcoordMode == TwoMapProjection) {
        generator.pendingKey.texcoordMode = 0;
        generator.keyDirty = true;
    }
    // A texture may not be sampled while it is a render target, so the maps do not stay bound.
    for (std::uint32_t i = 0; i < count; ++i) {
        DeviceState::SetTexture(device, i + 1, nullptr);
        DeviceState::SetTextureStageState(device, i + 1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
}

} // namespace vur::render
