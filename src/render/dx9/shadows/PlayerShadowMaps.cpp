#include "render/dx9/shadows/PlayerShadowMaps.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shaders/PixelShaderProfiles.h"
#include "render/dx9/world/WorldPasses.h"
#include "render/scene/ShadowPlayerLights.h"
#include "render/scene/WorldLights.h"
#include "world/objects/GameObject.h"

#include <cstring>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t DepthTextureModeWord = 0x40;
constexpr std::uint32_t FloatMapModeWord = 0x20;
constexpr std::uint32_t ConstantColourWord = 0x4400;
constexpr std::uint32_t NoFogDrawFlag = 1u << 14;
constexpr std::uint32_t DepthCaptureTexcoordMode = 5;
constexpr std::uint32_t DepthTextureProfile = 11;
constexpr std::uint32_t FloatMapProfile = 13;
constexpr std::uint32_t DepthOffsetRegister = 29;

struct PlayerShadowState {
    Shadows::PlayerShadowScratch scratch;
    PlayerShadowBlock block;
    std::vector<LightEntry> lights;
    std::vector<Shadows::PlayerCasterEntry> casters;
    std::array<std::vector<std::size_t>, 2> lists;
};

PlayerShadowState& PlayerShadows() {
    static PlayerShadowState state;
    return state;
}

Matrix4x4 ArrayOf(const float (&m)[4][4]) {
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = m[r][c];
    return out;
}

Math::Matrix4 MatrixOf(const Matrix4x4& m) {
    Math::Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m[r][c];
    return out;
}

const D3DMATRIX* DeviceMatrix(const Math::Matrix4& m) {
    return reinterpret_cast<const D3DMATRIX*>(&m.m[0][0]);
}

// The target of map i: R16F maps draw into the map with the shared depth surface, depth-texture maps into
// the shared colour target with the map's own depth surface.
bool BindMap(PcRenderContext* context, std::size_t i, std::uint32_t size) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    const bool depthTextures = maps.depthTextureMode;
    IUnknown* colourTexture = maps.objects[depthTextures ? 3 : i];
    if (!colourTexture)
        return false;
    IDirect3DSurface9* colour = nullptr;
    if (FAILED(static_cast<IDirect3DTexture9*>(colourTexture)->GetSurfaceLevel(0, &colour)))
        return false;
    auto* depth = static_cast<IDirect3DSurface9*>(maps.objects[depthTextures ? 4 + i : 2]);
    const D3DVIEWPORT9 inner{1, 1, size - 2, size - 2, 0.0f, 1.0f};
    const DWORD flags = D3DCLEAR_ZBUFFER | (depthTextures ? 0u : D3DCLEAR_TARGET);
    const bool bound = SUCCEEDED(DeviceState::SetRenderTarget0(device, colour)) &&
                       SUCCEEDED(DeviceState::SetDepthStencilSurface(device, depth)) &&
                       SUCCEEDED(device->SetViewport(&inner)) &&
                       SUCCEEDED(device->Clear(0, nullptr, flags, 0xFFFFFFFFu, 1.0f, 0));
    ReleaseAndClear(colour);
    return bound;
}

void DrawRecord(PcRenderContext* context, const ShadowMapDrawRecord& record, std::size_t light) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    VertexShaderGenerator& generator = context->vertexShaders;
    context->worldFrame.currentObject = record.drawn;
    generator.pendingKey.lighting = 0;
    generator.pendingKey.chromeTexgen1 = 0;
    generator.keyDirty = true;
    const std::uint32_t flags = context->flagWords.render & ~NoFogDrawFlag;
    if (record.drawn->flagWord & NotInShadowMaps)
        return;
    Math::Matrix4 world;
    Math::Transform::ToScaledMatrix4(world, record.world, record.worldFlags);
    const Math::Matrix4 view = MatrixOf(maps.lightView[light]);
    const Math::Matrix4 projection = MatrixOf(maps.lightProjection[light]);
    Math::Matrix4 modelView;
    Math::Multiply4x4(modelView, world, view);
    ShaderTransforms::SetProjection(context->shaderTransforms, generator, projection);
    ShaderTransforms::SetModelView(context->shaderTransforms, generator, modelView);
    DeviceState::SetTransform(device, D3DTS_WORLD, DeviceMatrix(world));
    DeviceState::SetTransform(device, D3DTS_VIEW, DeviceMatrix(view));
    DeviceState::SetTransform(device, D3DTS_PROJECTION, DeviceMatrix(projection));
    const bool depthTextures = maps.depthTextureMode;
    const std::uint32_t word = (depthTextures ? DepthTextureModeWord : FloatMapModeWord) | ConstantColourWord;
    PcRenderContext::SetMaterialState(context, word, 0, -1, record.colour);
    if (depthTextures) {
        PcRenderContext::BindPixelShaderProfile(context, DepthTextureProfile);
        generator.pendingKey.texcoordMode = 0;
    } else {
        PcRenderContext::BindPixelShaderProfile(context, FloatMapProfile);
        generator.pendingKey.texcoordMode = DepthCaptureTexcoordMode;
        generator.constants[DepthOffsetRegister][2] = 0.01f;
        generator.extrudeDirty = true;
    }
    PcRenderContext::DrawBatchVertices(context, record.vertices, flags, false);
    generator.SetAllDirty();
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
}

bool ProfilesReady(const PcRenderContext& context) {
    const PixelShaderProfiles& profiles = context.pixelShaders;
    return context.shadowMaps.depthTextureMode ? profiles.created[DepthTextureProfile] != 0
                                               : profiles.created[FloatMapProfile] != 0;
}

} // namespace

ShadowMapDrawRecord* ShadowMapRecordPool::Acquire() {
    if (disabled)
        return nullptr;
    if (inUse == records.size())
        records.emplace_back();
    ShadowMapDrawRecord& record = records[inUse++];
    record.caster = record.drawn = nullptr;
    record.vertices.clear();
    return &record;
}

ShadowMapRecordPool& ShadowMapRecords() {
    static ShadowMapRecordPool pool;
    return pool;
}

void RecordShadowMapDraw(vur::ziz::GameObject& drawn, vur::ziz::GameObject& owner,
                         const Math::Transform::Value& world, const Math::Transform::Flags& worldFlags,
                         const std::vector<float>& positions, const std::vector<std::uint16_t>& indices) {
    if (!Shadows::CastsPlayerShadow(&drawn, &owner))
        return;
    ShadowMapDrawRecord* record = ShadowMapRecords().Acquire();
    if (!record)
        return;
    record->caster = &owner;
    record->drawn = &drawn;
    record->world = world;
    record->worldFlags = worldFlags;
    record->colour = 0xFFFFFFFFu;
    const std::size_t vertexCount = positions.size() / 3;
    const std::size_t whole = indices.size() - indices.size() % 3;
    for (std::size_t t = 0; t < whole; t += 3) {
        if (indices[t] >= vertexCount || indices[t + 1] >= vertexCount || indices[t + 2] >= vertexCount)
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            BatchVertex v{};
            std::memcpy(v.position, &positions[3 * std::size_t{indices[t + k]}], sizeof v.position);
            v.colour = record->colour;
            record->vertices.push_back(v);
        }
    }
}

std::uint32_t SelectShadowLights(std::array<std::vector<std::size_t>, 2>& lists, PcRenderContext* context,
                                 const vur::ziz::GameObject& player) {
    PlayerShadowState& s = PlayerShadows();
    ShadowMapRecordPool& pool = ShadowMapRecords();
    s.casters.clear();
    for (std::size_t i = 0; i < pool.inUse; ++i) {
        const ShadowMapDrawRecord& record = pool.records[i];
        Shadows::PlayerCasterEntry& entry = s.casters.emplace_back();
        entry.drawn = record.drawn;
        entry.owner = record.caster;
        if (record.caster) {
            entry.transform = record.caster->worldTransform.matrix;
            entry.transformFlags = record.caster->worldTransform.flags;
        }
        entry.casterPosition = i;
    }
    s.lights.clear();
    for (const void* light : context->frameLights) {
        const auto* object = static_cast<const vur::ziz::GameObject*>(light);
        if (const Resource::LightNode* data = object ? LightDataOf(*object) : nullptr)
            s.lights.push_back(BuildWorldLight(*object, *data).entry);
    }
    const Math::Vec3 at = player.worldTransform.matrix.Translation();
    const float position[3] = {at.x, at.y, at.z};
    const auto& eye = context->worldFrameRecords.camera[3];
    const float camera[3] = {eye[0], eye[1], eye[2]};
    Shadows::BuildPlayerShadow(s.scratch, s.lights, s.casters, position, camera,
                               Shadows::PlayerShadowMinimumFade, s.block);
    ShadowMaps& maps = context->shadowMaps;
    const std::uint32_t count = std::min<std::uint32_t>(s.block.projectionCount, 2);
    for (std::uint32_t i = 0; i < 2; ++i) {
        lists[i].clear();
        if (i >= count)
            continue;
        const PlayerShadowProjection& p = s.block.projections[i];
        maps.lightView[i] = ArrayOf(p.view);
        maps.lightProjection[i] = ArrayOf(p.projection);
        Math::Matrix4 viewProjection;
        Math::Multiply4x4(viewProjection, MatrixOf(maps.lightView[i]), MatrixOf(maps.lightProjection[i]));
        maps.viewProjection[i] = ArrayOf(viewProjection.m);
        for (const std::uint64_t caster : s.block.casters[i])
            if (caster < pool.inUse)
                lists[i].push_back(static_cast<std::size_t>(caster));
    }
    maps.count = count;
    return count;
}

void RenderShadowMaps(PcRenderContext* context, vur::ziz::GameObject* player) {
    vur::render::JournalStep("shadow maps");
    if (!context || !context->device || !context->inScene || !player ||
        Config::CurrentSettings().video.shadowQuality == 0)
        return;
    ShadowMapRecordPool& pool = ShadowMapRecords();
    pool.disabled = true;
    context->renderMode.alphaWriteAllowed = true;
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    std::array<std::vector<std::size_t>, 2>& lists = PlayerShadows().lists;
    const std::uint32_t count = SelectShadowLights(lists, context, *player);
    const std::uint32_t size = context->shadowMaps.size;
    if (count >= 1 && size >= 2 && ProfilesReady(*context)) {
        IDirect3DDevice9* device = context->device;
        // 3. What the maps replace for their draws.
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* depth = nullptr;
        D3DVIEWPORT9 viewport{};
        D3DMATRIX transforms[3]{};
        const D3DTRANSFORMSTATETYPE kinds[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
        device->GetRenderTarget(0, &target);
        device->GetDepthStencilSurface(&depth);
        device->GetViewport(&viewport);
        for (int k = 0; k < 3; ++k)
            device->GetTransform(kinds[k], &transforms[k]);
        DeviceState::SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // 4-5. Each light's map with the records it shadows.
        for (std::size_t i = 0; i < count; ++i) {
            if (!BindMap(context, i, size))
                continue;
            for (const std::size_t index : lists[i]) {
                const ShadowMapDrawRecord& record = pool.records[index];
                if (record.caster && record.drawn)
                    DrawRecord(context, record, i);
            }
        }
        // 6. Everything back.
        DeviceState::SetRenderTarget0(device, target);
        DeviceState::SetDepthStencilSurface(device, depth);
        device->SetViewport(&viewport);
        for (int k = 0; k < 3; ++k)
            DeviceState::SetTransform(device, kinds[k], &transforms[k]);
        ReleaseAndClear(target);
        ReleaseAndClear(depth);
        PcRenderContext::BindPixelShaderProfile(context, 0);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        DeviceState::SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        context->vertexShaders.SetAllDirty();
        context->vertexShaders.pendingKey.texcoordMode = 0;
        context->vertexShaders.keyDirty = true;
    }
    // 7.
    context->renderMode.alphaWriteAllowed = false;
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    pool.disabled = false;
}

} // namespace Engine::Render::DX9
