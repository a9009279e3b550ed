/*
 * Draws a normal-mapped object as a series of passes that each add the light of one or two lights.
 * DrawPerPixelLightPasses first expands the geometry into an unindexed triangle list, either
 * tangent vertices or the renderer's geometry batch, because the planner needs its vertex count.
 * PlanPerPixelLightPasses then decides whether the draw is taken and lists the passes, diffuse
 * before specular. The drawing loop changes the shader key, pixel profile and blend word between
 * passes and sends the same list from memory each time. Fog colour is replaced for the loop and
 * put back after it.
 */
#include "render/dx9/objects/PerPixelPasses.h"

#include "core/Log.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/BuiltinTextures.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "render/scene/TangentFramesStaging.h"
#include "resources/GraphicObjects.h"

#include <algorithm>

namespace Engine::Render::DX9 {

int PlanPerPixelLightPasses(const PerPixelRequest& request, std::vector<PerPixelPass>& passes) {
    passes.clear();
    // Without device state the mask becomes zero, which the next test treats like a draw that asks
    // for neither kind of pass.
    const std::uint32_t mask = request.hasDeviceState ? (request.passMask & 3) : 0;
    if (!request.hasNormalMap || mask == 0 || !request.hasNormals)
        return 0;
    // A negative format means no cached mesh, so the format test is left out and the vertex count
    // below decides instead.
    if (request.cachedMeshFormat >= 0 && (request.cachedMeshFormat < 6 || request.cachedMeshFormat > 8)) {
        Log::Warn("render: unsupported per-pixel lit primitive");
        return 0;
    }
    // Fewer than three vertices make no triangle. This is also how a failed tangent build ends:
    // its empty list gives 0 and the caller draws the object normally.
    if (request.cachedMeshFormat < 0 && request.passVertices < 3)
        return 0;
    // Lights past the fourth are ignored here, so 6 lights are planned as 4.
    const std::uint32_t lights = std::min<std::uint32_t>(request.lightCount, 4);
    // With no lights the draw still counts as taken, but the pass list stays empty.
    if (lights == 0)
        return 1;
    for (int kind = 0; kind < 2; ++kind) {
        if (!(mask & (1u << kind)))
            continue;
        // Lights are taken in pairs with a single one left at the end. Three lights give profile
        // 17 from light 0 and profile 16 from light 2, then for specular 19 from light 0 and 18
        // from light 2.
        for (std::uint32_t first = 0; first < lights;) {
            const bool two = first + 1 < lights;
            passes.push_back({(kind == 0 ? 16u : 18u) + (two ? 1u : 0u), first, two, kind == 1});
            first += two ? 2 : 1;
        }
    }
    return passes.empty() ? 1 : 2;
}

} // namespace Engine::Render::DX9

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t BlendField = 0xF0000u;
constexpr std::uint32_t NoDepthWriteBit = 1u << 9;

// The 44-byte pass vertex: position, normal, uv, tangent.
struct TangentPassVertex {
    float position[3];
    float normal[3];
    float uv[2];
    float tangent[3];
};
// The struct's size is the stride given to DrawPrimitiveUP, so padding or a new field would shift
// every vertex after the first: 12 + 12 + 8 + 12 bytes make 44.
static_assert(sizeof(TangentPassVertex) == 44);

// One list serves all draws and keeps its memory between them. Its contents hold only until the
// next build, so a draw must finish its passes before another one fills it.
std::vector<TangentPassVertex>& TangentPassList() {
    static std::vector<TangentPassVertex> list;
    return list;
}

void BuildTangentList(const PerPixelDraw& d, std::vector<TangentPassVertex>& out) {
    out.clear();
    // A draw without its own texture-coordinate indices uses the position index for both lookups.
    const std::uint16_t* uvIndices = d.uvIndices ? d.uvIndices : d.positionIndices;
    for (std::uint32_t i = d.firstIndex; i < d.firstIndex + d.indexCount; ++i) {
        const std::uint32_t p = d.positionIndices[i];
        const std::uint32_t t = uvIndices[i];
        if (p >= d.vertexCount || t >= d.uvCount)
            continue;
        TangentPassVertex v{};
        for (int k = 0; k < 3; ++k) {
            // Positions, normals and tangents are packed three floats to a vertex and share the
            // position index: vertex 5 starts at float 15.
            v.position[k] = d.positions[3 * p + k];
            v.normal[k] = d.normals ? d.normals[3 * p + k] : 0.0f;
            v.tangent[k] = d.tangents[3 * p + k];
        }
        // Coordinates are packed in pairs under their own index, so coordinate 5 is floats 10 and
        // 11.
        v.uv[0] = d.uvs[2 * t];
        v.uv[1] = d.uvs[2 * t + 1];
        out.push_back(v);
    }
}

// The pass list of a mesh without tangents: the lit vertices of its primitive set's tangent frames for
// the draw's range, at the draw's positions (the same layout as the pass vertex).
void BuildPrimitiveSetTangentList(const PerPixelDraw& d, std::vector<TangentPassVertex>& out) {
    static_assert(sizeof(LitVertex) == sizeof(TangentPassVertex));
    out.clear();
    const Resource::MeshRecord& set = *d.primitiveSet;
    // Lists without their own texture-coordinate indices index the coordinates by position.
    const TangentMesh mesh{set.positions, set.normals, set.textureCoordinates, set.positionIndices,
                           set.textureIndices.empty() ? set.positionIndices : set.textureIndices};
    static std::vector<LitVertex> lit;
    // The index count is rounded down to whole triangles, 8 indices becoming 6, and the coordinate
    // count is half the number of floats. On failure the output stays empty, as it was cleared
    // above.
    if (!TangentFramesOf(&set).BuildLitVertices(mesh, d.firstIndex, d.indexCount / 3 * 3, false, d.positions,
                                                d.vertexCount, set.textureCoordinates.data(),
                                                static_cast<std::uint32_t>(set.textureCoordinates.size() / 2), lit))
        return;
    out.resize(lit.size());
    for (std::size_t i = 0; i < lit.size(); ++i) {
        std::copy_n(lit[i].position, 3, out[i].position);
        std::copy_n(lit[i].normal, 3, out[i].normal);
        std::copy_n(lit[i].uv, 2, out[i].uv);
        // The pass vertex has a single slot for a tangent-space axis, and on this path it is
        // filled with the binormal of the lit vertex.
        std::copy_n(lit[i].binormal, 3, out[i].tangent);
    }
}

void SetPassFlags(VertexShaderGenerator& generator, bool diffuse, bool specular) {
    // The key is marked dirty only when one of the two flags really changes.
    if (generator.pendingKey.tangentLightVectors != diffuse ||
        generator.pendingKey.tangentHalfVectors != specular) {
        generator.pendingKey.tangentLightVectors = diffuse ? 1 : 0;
        generator.pendingKey.tangentHalfVectors = specular ? 1 : 0;
        generator.keyDirty = true;
    }
}

} // namespace

int DrawPerPixelLightPasses(PcRenderContext* context, const PerPixelDraw& d) {
    // Fewer than three indices hold no triangle, so the caller is told that nothing was drawn
    // before any list is built.
    if (!context || !context->device || !d.positions || !d.positionIndices || d.indexCount < 3)
        return 0;
    IDirect3DDevice9* device = context->device;
    PerPixelRequest request;
    request.hasNormalMap = d.normalMap != nullptr;
    request.passMask = d.passMask;
    request.hasDeviceState = true;
    request.hasNormals = d.normals != nullptr || d.primitiveSet != nullptr;
    request.lightCount = d.lightCount;
    // The pass list: tangent vertices (the draw's own tangents, else its primitive set's frames) while
    // per-pixel lighting is on and a light shines, else the batch's. Without either the caller draws.
    const bool perPixelList = Config::CurrentSettings().video.perPixelLightingEnabled && d.lightCount > 0;
    // The batch is no substitute here: with per-pixel lighting on and lights present, a draw
    // without any source of tangents goes back to the caller.
    if (perPixelList && !d.tangents && !d.primitiveSet)
        return 0;
    const bool tangentList = perPixelList && ((d.tangents && d.uvs) || d.primitiveSet);
    GeometryBatch& batch = context->geometryBatch;
    if (tangentList) {
        if (d.tangents)
            BuildTangentList(d, TangentPassList());
        else
            BuildPrimitiveSetTangentList(d, TangentPassList());
        request.passVertices = static_cast<std::uint32_t>(TangentPassList().size());
    } else {
        const GeometryDescription geometry{
            d.positions, d.vertexCount, d.positionIndices, d.firstIndex, d.indexCount,
            d.normals,   d.uvs,         d.uvCount,         d.uvIndices,  d.uvIndices == nullptr};
        // No colour array is given, only a constant with all bits set, so baked vertex colours
        // play no part in these passes.
        const VertexColourSource colours{nullptr, 0, 0, 0xFFFFFFFFu, false, false, 0};
        // The batch outlives this draw. When nothing was prepared it is expanded from an empty
        // geometry, so that an earlier draw's vertices are not counted below.
        if (batch.Prepare(true, geometry, colours) != GeometryBatch::Nothing)
            batch.ExpandForPasses(geometry, d.uvTransform);
        else
            batch.ExpandForPasses({}, nullptr);
        request.passVertices = static_cast<std::uint32_t>(batch.PassVertices().size());
    }
    std::vector<PerPixelPass> passes;
    const int planned = PlanPerPixelLightPasses(request, passes);
    // Results 0 and 1 leave before the device states below are touched, so a caller that draws the
    // object itself does not find the pass setup in place.
    if (planned != 2)
        return planned;

    DeviceState::SetTexture(device, 0, d.baseTexture);
    DeviceState::SetTexture(device, 1, d.normalMap);
    DeviceState::SetTexture(device, 2, nullptr);
    for (const D3DSAMPLERSTATETYPE filter : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        DeviceState::SetSamplerState(device, 1, filter, D3DTEXF_LINEAR);
    DeviceState::SetSamplerState(device, 1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    DeviceState::SetSamplerState(device, 1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    DeviceState::SetRenderState(device, D3DRS_LIGHTING, FALSE);
    DeviceState::SetRenderState(device, D3DRS_SPECULARENABLE, FALSE);
    // Every pass covers the same triangles at the same depths. A strict less-than test would
    // reject the later passes wherever the first one wrote depth.
    DeviceState::SetRenderState(device, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    VertexShaderGenerator& generator = context->vertexShaders;
    RenderModeState& mode = context->renderMode;
    if (generator.lightBlockSelector != 1) {
        generator.lightBlockSelector = 1;
        generator.keyDirty = true;
    }
    // Black fog fades each pass's light towards nothing with distance. With the real fog colour,
    // every added pass would add that colour once more. The old value is kept for the end of the
    // loop.
    const std::uint32_t savedFogColour = mode.fogColour;
    mode.fogColour = 0;
    mode.fogAllowed = 1;
    mode.dirtyGroups |= DirtyGroup::Fog;

    bool drawn = false;
    bool specularTookDescriptor = false;
    for (const PerPixelPass& pass : passes) {
        SetPassFlags(generator, !pass.specular, pass.specular);
        // The material state is set once, at the first specular pass of a draw that is neither
        // blended nor alpha tested. Later specular passes run with the mode word already in place.
        if (pass.specular && !specularTookDescriptor && !d.alphaBlended && !d.alphaTested) {
            specularTookDescriptor = true;
            std::uint32_t word = d.descriptorWord;
            // After a diffuse pass the descriptor's own blending must not overwrite the lit
            // result, so its blend field becomes 4 and depth writes go off: 0x10003 becomes
            // 0x40203. When specular comes first, the word is used unchanged.
            if (drawn)
                word = (word & ~BlendField) | (4u << 16) | NoDepthWriteBit;
            PcRenderContext::SetMaterialState(context, word, mode.alphaReference, -1, mode.colour);
            // Point filtering without mip levels reads single entries of the lookup texture, and
            // clamping keeps coordinates past its edge from wrapping round to the other end.
            DeviceState::SetSamplerState(device, 3, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
            DeviceState::SetSamplerState(device, 3, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            DeviceState::SetSamplerState(device, 3, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            DeviceState::SetSamplerState(device, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            DeviceState::SetSamplerState(device, 3, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            BindBuiltinTexture(context, 3, d.specularLookup);
            // The packed colour holds alpha in its top byte, while the shader constant wants red,
            // green, blue, alpha: 0xFF804020 becomes about 0.50, 0.25, 0.13, 1.0.
            const float colour[4] = {
                float(d.specularColour >> 16 & 0xFF) / 255.0f, float(d.specularColour >> 8 & 0xFF) / 255.0f,
                float(d.specularColour & 0xFF) / 255.0f, float(d.specularColour >> 24 & 0xFF) / 255.0f};
            generator.lightColors[4] = {colour[0], colour[1], colour[2], colour[3]};
            generator.lightsDirty = true;
        }
        PcRenderContext::BindPixelShaderProfile(context, pass.profile);
        // The light range is part of the vertex shader key, so a pass that starts at another light
        // or takes a different number of them needs the key looked up again.
        if (generator.pendingKey.firstLight != pass.firstLight ||
            generator.pendingKey.twoLights != (pass.twoLights ? 1 : 0)) {
            generator.pendingKey.firstLight = pass.firstLight;
            generator.pendingKey.twoLights = pass.twoLights ? 1 : 0;
            generator.keyDirty = true;
        }
        // One pass.
        context->vertexShaders.keyDirty = true;
        if (tangentList) {
            PcRenderContext::BindVertexBuffers(context, 16, nullptr, nullptr, true);
            // The texture stages are applied inside the loop, after the profile and mode word of
            // this pass have been chosen, so each pass draws with its own state.
            PcRenderContext::ApplyTextureStages(context, d.drawFlags);
            if (generator.Bind(nullptr, context->skinningMatrixLimit))
                DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST,
                                             static_cast<std::uint32_t>(TangentPassList().size() / 3),
                                             TangentPassList().data(), sizeof(TangentPassVertex));
        } else {
            PcRenderContext::BindVertexBuffers(context, 9, nullptr, nullptr, true);
            PcRenderContext::ApplyTextureStages(context, d.drawFlags);
            if (generator.Bind(nullptr, context->skinningMatrixLimit))
                DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST,
                                             static_cast<std::uint32_t>(batch.PassVertices().size() / 3),
                                             batch.PassVertices().data(), sizeof(BatchVertex));
        }
        if (!drawn) {
            // Every later pass adds its light onto the first.
            drawn = true;
            // The word for the remaining passes starts from the one the first pass used: the
            // descriptor's if an opaque specular pass came first, else the draw's own. Its blend
            // field is then replaced and depth writes are turned off.
            const std::uint32_t base = specularTookDescriptor ? d.descriptorWord : d.drawWord;
            mode.word = (base & ~BlendField) | ((d.alphaBlended ? 6u : 4u) << 16) | NoDepthWriteBit;
            mode.dirtyGroups |= DirtyGroup::Sampler | DirtyGroup::Blending | DirtyGroup::DepthWrite;
        }
    }
    // The fog group is marked dirty again, since otherwise the black of the passes could stay on
    // the device for the next draw.
    mode.fogColour = savedFogColour;
    mode.dirtyGroups |= DirtyGroup::Fog;
    return drawn ? 2 : 1;
}

} // namespace Engine::Render::DX9
