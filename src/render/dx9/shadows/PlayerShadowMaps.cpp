/*
 * Draws depth maps for up to two lights that shadow the player, by replaying draws recorded
 * earlier in context->poolB from each light's point of view. RenderShadowMaps first has the lights
 * selected, which stores their matrices in context->shadowMaps and yields one list of pool indexes
 * per light; it then binds each map and replays the listed records. The maps come in two forms,
 * float colour maps or depth textures, and the form decides surfaces, material word and pixel
 * program throughout. The pool must stay unchanged from selection to the last replay, since the
 * lists hold plain indexes. Device and generator state is overwritten freely on the way and put
 * back or marked dirty at the end.
 */
#include "render/dx9/shadows/PlayerShadowMaps.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/merged/MergedIndexDraws.h"
#include "render/dx9/recorded/DrawRecords.h"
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
constexpr std::uint32_t AlphaTestedConstantColourWord = 0x4410;
constexpr std::uint32_t ExpandedVertexFormat = 9;
constexpr std::uint32_t AlphaTestedDepthProfile = 12;
constexpr std::uint32_t NoFogDrawFlag = 1u << 14;
constexpr std::uint32_t DepthCaptureTexcoordMode = 5;
constexpr std::uint32_t DepthTextureProfile = 11;
constexpr std::uint32_t FloatMapProfile = 13;
constexpr std::uint32_t DepthOffsetRegister = 29;

// Kept between calls so that the vectors reuse their storage. `lists` holds indexes into the
// record pool and means nothing once the pool is refilled.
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

// The cast relies on Matrix4 being sixteen consecutive floats in row order, like D3DMATRIX. The
// pointer is good only while the matrix lives.
const D3DMATRIX* DeviceMatrix(const Math::Matrix4& m) {
    return reinterpret_cast<const D3DMATRIX*>(&m.m[0][0]);
}

// The target of map i: R16F maps draw into the map with the shared depth surface, depth-texture maps into
// the shared colour target with the map's own depth surface.
bool BindMap(PcRenderContext* context, std::size_t i, std::uint32_t size) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    const bool depthTextures = maps.depthTextureMode;
    // The object slots are 0 and 1 for the float maps, 2 for their shared depth surface, 3 for the
    // shared colour target and 4 and 5 for the depth textures' surfaces. Map 1 thus uses slots 3
    // and 5 with depth textures, and slots 1 and 2 otherwise.
    IUnknown* colourTexture = maps.objects[depthTextures ? 3 : i];
    if (!colourTexture)
        return false;
    IDirect3DSurface9* colour = nullptr;
    if (FAILED(static_cast<IDirect3DTexture9*>(colourTexture)->GetSurfaceLevel(0, &colour)))
        return false;
    auto* depth = static_cast<IDirect3DSurface9*>(maps.objects[depthTextures ? 4 + i : 2]);
    // The viewport leaves a border of one texel: a size of 512 gives 510 by 510 starting at (1,
    // 1). The subtraction is unsigned, so the caller has to rule out sizes below 2.
    const D3DVIEWPORT9 inner{1, 1, size - 2, size - 2, 0.0f, 1.0f};
    // A float map is cleared to white, so texels no caster covers read as the farthest depth, 1.
    // With depth textures the colour target carries no result and is left uncleared.
    const DWORD flags = D3DCLEAR_ZBUFFER | (depthTextures ? 0u : D3DCLEAR_TARGET);
    // The order matters: setting a render target resets the viewport to the whole surface, and
    // Clear without rectangles fills only the viewport. The first failure skips the remaining
    // calls.
    const bool bound = SUCCEEDED(DeviceState::SetRenderTarget0(device, colour)) &&
                       SUCCEEDED(DeviceState::SetDepthStencilSurface(device, depth)) &&
                       SUCCEEDED(device->SetViewport(&inner)) &&
                       SUCCEEDED(device->Clear(0, nullptr, flags, 0xFFFFFFFFu, 1.0f, 0));
    // GetSurfaceLevel added a reference, which is given back whether or not binding succeeded.
    ReleaseAndClear(colour);
    return bound;
}

// The record's draw again from the light: its saved generator and render-mode state, unlit and without
// fog, with the light's matrices and the map's word and program.
void DrawRecord(PcRenderContext* context, const LightingDrawRecord& record, std::size_t light) {
    IDirect3DDevice9* device = context->device;
    ShadowMaps& maps = context->shadowMaps;
    VertexShaderGenerator& generator = context->vertexShaders;
    // Dereferenced further down without a test; the caller replays only records whose
    // currentObject is set.
    const auto* drawn = static_cast<const vur::ziz::GameObject*>(record.currentObject);
    context->worldFrame.currentObject = drawn;
    // The saved state goes in first, so that the changes below for the light's pass override it
    // and not the reverse.
    RestoreGeneratorState(generator, record.key);
    const RenderModeState& state = record.renderState;
    RenderModeState& mode = context->renderMode;
    mode.currentTexture = state.currentTexture;
    mode.textureOverride = state.textureOverride;
    mode.binding.format = state.binding.format;
    mode.binding.stream0 = state.binding.stream0;
    mode.binding.dynamic = state.binding.dynamic;
    mode.binding.stream1 = state.binding.stream1;
    // The binding fields were written directly, so their group has to be marked for the next
    // apply.
    mode.dirtyGroups |= DirtyGroup::VertexBinding;
    generator.pendingKey.lighting = 0;
    // The light count is cleared in whichever of the two light blocks is selected, to agree with
    // the unlit key.
    generator.lightBlockState[generator.lightBlockSelector ? 1 : 0].lightCount = 0;
    generator.lightsDirty = true;
    generator.pendingKey.chromeTexgen1 = 0;
    generator.keyDirty = true;
    // All bits set means the record kept no draw flags; the context's current render flags then
    // stand in.
    const std::uint32_t recordedFlags =
        state.lastDrawFlags != 0xFFFFFFFFu ? state.lastDrawFlags : context->flagWords.render;
    const std::uint32_t flags = recordedFlags & ~NoFogDrawFlag;
    if (drawn->flagWord & NotInShadowMaps)
        return;
    Math::Transform::Value value;
    std::memcpy(&value.m[0][0], record.world, sizeof record.world);
    const Math::Transform::Flags valueFlags{record.worldFlags[0], record.worldFlags[1], record.worldFlags[2]};
    Math::Matrix4 world;
    // The recorded matrix keeps its scale apart; this multiplies it in, as the plain matrix
    // products below require.
    Math::Transform::ToScaledMatrix4(world, value, valueFlags);
    const Math::Matrix4 view = MatrixOf(maps.lightView[light]);
    const Math::Matrix4 projection = MatrixOf(maps.lightProjection[light]);
    Math::Matrix4 modelView;
    // Vectors are rows here, so world comes before view; swapping the operands would give a
    // different transform.
    Math::Multiply4x4(modelView, world, view);
    ShaderTransforms::SetProjection(context->shaderTransforms, generator, projection);
    ShaderTransforms::SetModelView(context->shaderTransforms, generator, modelView);
    // The device's own transforms are set beside the generator's constants. RenderShadowMaps saved
    // the earlier ones and restores them after the last map.
    DeviceState::SetTransform(device, D3DTS_WORLD, DeviceMatrix(world));
    DeviceState::SetTransform(device, D3DTS_VIEW, DeviceMatrix(view));
    DeviceState::SetTransform(device, D3DTS_PROJECTION, DeviceMatrix(projection));
    // Constant colour and fixed alpha; an alpha-tested draw keeps its test and its texture.
    const bool depthTextures = maps.depthTextureMode;
    const bool alphaTested = (state.word & RenderModeBits::AlphaTest) != 0;
    // The mode bit and the colour word combine to 0x4440 for a plain depth-texture draw and 0x4450
    // for an alpha-tested one; float maps get 0x4420 and 0x4430.
    const std::uint32_t word = (depthTextures ? DepthTextureModeWord : FloatMapModeWord) |
                               (alphaTested ? AlphaTestedConstantColourWord : ConstantColourWord);
    PcRenderContext::SetMaterialState(context, word, static_cast<std::uint8_t>(state.alphaReference),
                                      alphaTested ? state.textureSelector : -1, state.colour);
    // The recorded texture was copied into the render mode above, so a draw without alpha test has
    // to drop it again.
    if (!alphaTested) {
        mode.currentTexture = nullptr;
        mode.textureOverride = nullptr;
    }
    if (depthTextures) {
        // If the alpha-tested profile was never created, the draw falls back to the plain depth
        // profile, the one ProfilesReady has checked.
        const std::uint32_t profile = alphaTested && context->pixelShaders.created[AlphaTestedDepthProfile]
                                          ? AlphaTestedDepthProfile
                                          : DepthTextureProfile;
        PcRenderContext::BindPixelShaderProfile(context, profile);
        generator.pendingKey.texcoordMode = 0;
    } else {
        PcRenderContext::BindPixelShaderProfile(context, FloatMapProfile);
        generator.pendingKey.texcoordMode = DepthCaptureTexcoordMode;
        // The value is written straight into the generator's copy of the register, so the flag
        // after it must be raised for the change to be noticed.
        generator.constants[DepthOffsetRegister][2] = 0.01f;
        generator.extrudeDirty = true;
    }
    // A record without a mesh carries its own expanded vertices and is drawn from system memory,
    // so the format is set with no buffers.
    if (!record.hasMesh)
        PcRenderContext::BindVertexBuffers(context, ExpandedVertexFormat, nullptr, nullptr, false);
    PcRenderContext::ApplyTextureStages(context, flags);
    const DepthPassState depthPass{record.alphaCull.alphaTest, record.alphaCull.alphaReference,
                                   record.alphaCull.cullMode};
    // Bind comes after all changes to the key and constants, so the program it picks reflects
    // them. If it or the recorded alpha and cull state fails, the draw is left out but the cleanup
    // below still runs.
    if (generator.Bind(nullptr, context->skinningMatrixLimit) && ApplyDepthPassState(depthPass, device)) {
        if (record.hasMesh && record.mesh.range)
            PcRenderContext::DrawMeshPartitions(context, *record.mesh.range, record.mesh.vertexCount,
                                                record.mesh.baseVertex, false);
        else if (!record.hasMesh && record.triangleCount > 0)
            DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, record.triangleCount,
                                         record.vertices.data(), sizeof(BatchVertex));
    }
    // Nothing cached may be taken as current after the direct writes above, so the next draw
    // rebuilds everything.
    generator.SetAllDirty();
    mode.dirtyGroups = 0xFFFFFFFFu;
}

// Only the base profile of the active mode is required; the alpha-tested one is optional.
bool ProfilesReady(const PcRenderContext& context) {
    const PixelShaderProfiles& profiles = context.pixelShaders;
    return context.shadowMaps.depthTextureMode ? profiles.created[DepthTextureProfile] != 0
                                               : profiles.created[FloatMapProfile] != 0;
}

} // namespace

std::uint32_t SelectShadowLights(std::array<std::vector<std::size_t>, 2>& lists, PcRenderContext* context,
                                 const vur::ziz::GameObject& player) {
    PlayerShadowState& s = PlayerShadows();
    const DrawRecordPool& pool = context->poolB;
    s.casters.clear();
    // Each drawn object stands for its own draws, by its collision volume at the draw's world transform.
    for (std::uint64_t i = 0; i < pool.inUse && i < pool.records.size(); ++i) {
        const LightingDrawRecord& record = *pool.records[i];
        // Each visited record gets an entry, even one without an object, and casterPosition keeps
        // its pool index. The caster numbers that come back can therefore be used on the pool
        // directly.
        Shadows::PlayerCasterEntry& entry = s.casters.emplace_back();
        auto* drawn =
            const_cast<vur::ziz::GameObject*>(static_cast<const vur::ziz::GameObject*>(record.currentObject));
        if (record.object)
            entry.drawn = entry.owner = drawn;
        std::memcpy(&entry.transform.m[0][0], record.world, sizeof record.world);
        entry.transformFlags = {record.worldFlags[0], record.worldFlags[1], record.worldFlags[2]};
        entry.casterPosition = i;
    }
    s.lights.clear();
    for (const void* light : context->frameLights) {
        // Null lights and objects without light data are passed over, so an index into s.lights
        // need not match one into frameLights.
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
    // Two is the limit of the per-light arrays and lists, whatever number the block reports.
    const std::uint32_t count = std::min<std::uint32_t>(s.block.projectionCount, 2);
    for (std::uint32_t i = 0; i < 2; ++i) {
        // Both lists are emptied before the count is tested. With one light this frame, the second
        // list would otherwise keep last frame's indexes.
        lists[i].clear();
        if (i >= count)
            continue;
        const PlayerShadowProjection& p = s.block.projections[i];
        maps.lightView[i] = ArrayOf(p.view);
        maps.lightProjection[i] = ArrayOf(p.projection);
        Math::Matrix4 viewProjection;
        // The product is stored beside its factors in the same row-vector order, view first.
        Math::Multiply4x4(viewProjection, MatrixOf(maps.lightView[i]), MatrixOf(maps.lightProjection[i]));
        maps.viewProjection[i] = ArrayOf(viewProjection.m);
        for (const std::uint64_t caster : s.block.casters[i])
            if (caster < pool.inUse)
                lists[i].push_back(static_cast<std::size_t>(caster));
    }
    // Set even when it is 0, so the count never outlasts the lights of an earlier selection.
    maps.count = count;
    return count;
}

void RenderShadowMaps(PcRenderContext* context, vur::ziz::GameObject* player) {
    vur::render::JournalStep("shadow maps");
    if (!context || !context->device || !context->inScene || !player ||
        Config::CurrentSettings().video.shadowQuality == 0)
        return;
    DrawRecordPool& pool = context->poolB;
    // The pool is switched off while its records are being read and replayed. No path returns
    // between here and the end, where it is switched on again; an early return added in between
    // would leave it off.
    pool.disabled = true;
    context->renderMode.alphaWriteAllowed = true;
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    std::array<std::vector<std::size_t>, 2>& lists = PlayerShadows().lists;
    const std::uint32_t count = SelectShadowLights(lists, context, *player);
    const std::uint32_t size = context->shadowMaps.size;
    // Selection has already updated the matrices and the count at this point, even if a small size
    // or a missing profile means no map is drawn.
    if (count >= 1 && size >= 2 && ProfilesReady(*context)) {
        IDirect3DDevice9* device = context->device;
        // 3. What the maps replace for their draws.
        IDirect3DSurface9* target = nullptr;
        IDirect3DSurface9* depth = nullptr;
        D3DVIEWPORT9 viewport{};
        D3DMATRIX transforms[3]{};
        const D3DTRANSFORMSTATETYPE kinds[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
        // Both surface getters add a reference, released after the restore. A device without a
        // depth surface leaves `depth` null, and setting null brings that state back.
        device->GetRenderTarget(0, &target);
        device->GetDepthStencilSurface(&depth);
        device->GetViewport(&viewport);
        for (int k = 0; k < 3; ++k)
            device->GetTransform(kinds[k], &transforms[k]);
        DeviceState::SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // 4-5. Each light's map with the records it shadows.
        for (std::size_t i = 0; i < count; ++i) {
            // A map that can't be bound is skipped on its own; the other light still gets its map.
            if (!BindMap(context, i, size))
                continue;
            for (const std::size_t index : lists[i]) {
                const LightingDrawRecord& record = *pool.records[index];
                // Guards the unchecked use of currentObject in DrawRecord.
                if (record.object && record.currentObject)
                    DrawRecord(context, record, i);
            }
        }
        // 6. Everything back.
        DeviceState::SetRenderTarget0(device, target);
        DeviceState::SetDepthStencilSurface(device, depth);
        // Has to follow the render target, which resets the viewport when set.
        device->SetViewport(&viewport);
        for (int k = 0; k < 3; ++k)
            DeviceState::SetTransform(device, kinds[k], &transforms[k]);
        ReleaseAndClear(target);
        ReleaseAndClear(depth);
        // Unlike the surfaces and transforms, the profile, the stage operations and the shade mode
        // were not saved; they go to fixed values whatever they were on entry.
        PcRenderContext::BindPixelShaderProfile(context, 0);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        DeviceState::SetRenderState(device, D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        // The replays changed the key and constants, so the next ordinary draw must upload them
        // all again, with the capture's coordinate mode taken out of the key.
        context->vertexShaders.SetAllDirty();
        context->vertexShaders.pendingKey.texcoordMode = 0;
        context->vertexShaders.keyDirty = true;
    }
    // 7.
    context->renderMode.alphaWriteAllowed = false;
    // Reached with or without drawn maps, so the alpha-write switch set at the start is withdrawn
    // and reapplied in both cases.
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    pool.disabled = false;
}

} // namespace Engine::Render::DX9
