/*
 * Carries fog from the frame's configuration to the device and the vertex programs, and builds the
 * shadow lookup matrices. ConfigureFog stores a record, ApplyConfiguredFog chooses the current one
 * from it, and ApplyFog writes the chosen or a passed record out.
 */
#include "render/dx9/world/FogOperations.h"

#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

Math::Matrix4 ToMatrix4(const Matrix4x4& m) {
    Math::Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m[r][c];
    return out;
}

} // namespace

void ConfigureFog(vur::render::PcRenderContext* context, std::uint8_t enabled, std::uint32_t colour,
                  float start, float end, float amount) {
    if (!context)
        return;
    FogRecord& fog = context->worldFrameRecords.configuredFog;
    fog = FogRecord{};
    fog.enabled = enabled;
    // Swaps the lowest and third bytes and leaves the other two in place: 0x80112233 becomes
    // 0x80332211.
    fog.colour = (colour & 0xFF00FF00u) | (colour & 0xFFu) << 16 | (colour >> 16 & 0xFFu);
    fog.start = start;
    fog.end = end;
    fog.maximum = amount;
    ApplyConfiguredFog(context);
}

void ApplyConfiguredFog(vur::render::PcRenderContext* context) {
    if (!context)
        return;
    const FogRecord& configured = context->worldFrameRecords.configuredFog;
    context->worldFrameRecords.currentFog =
        configured.enabled && Config::CurrentSettings().video.fogEnabled ? configured : FogRecord{};
    ApplyFog(context, nullptr);
}

void ApplyFog(vur::render::PcRenderContext* context, const FogRecord* record) {
    if (!context)
        return;
    const FogRecord& fog = record ? *record : context->worldFrameRecords.currentFog;
    // The setting is tested here as well because a record passed in directly has not been through
    // ApplyConfiguredFog.
    const bool on = fog.enabled != 0 && Config::CurrentSettings().video.fogEnabled;
    RenderModeState& mode = context->renderMode;
    mode.fogColour = on ? fog.colour : 0;
    mode.fogOn = on ? 1 : 0;
    mode.dirtyGroups |= DirtyGroup::Fog;
    if (context->device)
        DeviceState::SetRenderState(context->device, D3DRS_FOGENABLE, on ? TRUE : FALSE);
    VertexShaderGenerator& generator = context->vertexShaders;
    generator.fogDirty = on;
    // Start and end must differ while fog is on. Start 100 and end 500 give a last component of 1
    // / 400 = 0.0025.
    if (on)
        generator.constants[24] = {fog.start, fog.end, fog.maximum, 1.0f / (fog.end - fog.start)};
    generator.keyDirty = true;
}

void UpdateShadowTextureMatrices(vur::render::PcRenderContext* context) {
    ShadowMaps& maps = context->shadowMaps;
    maps.textureMatrices = {IdentityMatrix4x4, IdentityMatrix4x4};
    const std::uint32_t n = std::min<std::uint32_t>(maps.count, 2);
    const float size = static_cast<float>(maps.size);
    // For a 1024 map s is 1022 / 2048 and k is 1025 / 2048, so clip x from -1 to 1 lands between
    // texels 1.5 and 1023.5, inside the map's border. The negative y scale turns clip space's
    // upward y into the texture's downward one.
    const float s = (size - 2.0f) / (2.0f * size);
    const float k = (size + 1.0f) / (2.0f * size);
    const Matrix4x4 bias = {{{s, 0, 0, 0}, {0, -s, 0, 0}, {0, 0, 1, 0}, {k, k, 0, 1}}};
    for (std::uint32_t i = 0; i < n; ++i) {
        Math::Matrix4 product;
        Math::Multiply4x4(product, ToMatrix4(maps.lightView[i]), ToMatrix4(maps.lightProjection[i]));
        Math::Multiply4x4(product, product, ToMatrix4(bias));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                maps.textureMatrices[i][r][c] = product.m[r][c];
    }
}

} // namespace Engine::Render::DX9
