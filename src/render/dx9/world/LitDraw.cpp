/*
 * Draws one lit piece of world geometry from a caller's description. It sets the transforms,
 * material state, ambient and lights, runs the per-pixel light passes when asked, then lays the
 * base pass over them and appends the draw to the shadow and diffusion records that want it. The
 * geometry goes through a shared batch first, and the base pass leaves as a cached mesh, a
 * two-texture list, instanced quads or a plain triangle list. The routes share the generator's
 * pending key and light block counts, so a route that changes these for itself puts them back and
 * marks the key dirty.
 */
#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/SceneGeometry.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/deferred/DeferringDraws.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/objects/PerPixelPasses.h"
#include "render/dx9/recorded/LitDrawRecords.h"
#include "render/dx9/resources/InstancedQuad.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/VertexKeyFlags.h"
#include "render/dx9/world/VertexLighting.h"
#include "render/scene/PackedColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vur::render {

using namespace Engine::Render;
using namespace Engine::Render::DX9;

namespace {

// The matrix is viewed in place, not copied, so the pointer is good only while m lives. A
// temporary works as long as the device call that reads it is part of the same expression.
const D3DMATRIX* AsDeviceMatrix(const Engine::Math::Matrix4& m) {
    static_assert(sizeof(D3DMATRIX) == sizeof(m.m));
    return reinterpret_cast<const D3DMATRIX*>(&m.m[0][0]);
}

// Copies the raw rows, so the transform's array needs the same row layout as the matrix and at
// least as many bytes.
Engine::Math::Matrix4 AsMatrix4(const Engine::Math::Transform::Value& v) {
    Engine::Math::Matrix4 m;
    std::memcpy(&m.m[0][0], &v.m[0][0], sizeof m.m);
    return m;
}

// The ambient clamped and rounded, red in the low byte.
std::uint32_t PackAmbient(const LightSet& set) {
    // AmbientColour gives the order that the vertex colours use unswapped further down, so red and
    // blue change places here for the shader constant.
    return SwapRedBlue(VertexLighting::AmbientColour(set));
}

// Row vector times matrix: row 3 is the translation and w scales it, so 1 moves a position and 0
// leaves a direction unmoved. Nothing is divided by a resulting w.
Engine::Math::Vec3 TransformByMatrix(const Engine::Math::Matrix4& m, const Engine::Math::Vec3& v, float w) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2]};
}

// The lights of one source into their slots and the selected light block.
void UploadLightSource(PcRenderContext* context, const LightSet& set, std::uint32_t selector) {
    VertexShaderGenerator& generator = context->vertexShaders;
    LightingConstants& lc = context->lightingConstants;
    // Switching blocks changes both the program key and the light constants, so both are marked
    // dirty; the same selector again leaves them alone.
    if (lc.sourceSelector != selector) {
        lc.sourceSelector = selector;
        generator.keyDirty = true;
        generator.lightsDirty = true;
    }
    generator.lightBlockSelector = selector;
    // Adding resumes at the count kept for this source, and the new count is stored back after the
    // loop. The draw zeroes both counts beforehand, so its blocks fill from the first slot.
    generator.lightBlockState[selector].lightCount = lc.sourceLightCounts[selector];
    const std::uint32_t count = set.lightCount < 4 ? set.lightCount : 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const LightRecord& light = set.lights[i];
        LightSlot& slot = lc.lightSlots[i];
        // Slot i keeps its transformed light while it is marked valid and the flags and matrix
        // bytes match. Both sources use the same slots, so when one draw has two sources, light i
        // of the second replaces light i of the first unless their matrices agree.
        if (!(lc.lightCache.dependentValid[i] && slot.flags == light.matrixFlags &&
              std::memcmp(&slot.matrix, &light.matrix, sizeof light.matrix) == 0)) {
            const LightSpaceLight item = lc.lightCache.TransformLight(light.matrix, light.matrixFlags);
            slot.matrix = light.matrix;
            slot.flags = light.matrixFlags;
            // The light passes through the cache's transform first, then through the shader world
            // matrix held in slotsWorld. The direction is normalised last because that matrix can
            // change its length.
            slot.position = TransformByMatrix(lc.slotsWorld, item.position, 1.0f);
            slot.direction = Engine::Math::Normalize3(TransformByMatrix(lc.slotsWorld, item.direction, 0.0f));
            lc.lightCache.dependentValid[i] = 1;
        }
        // Runs for an unchanged slot too, because the block's count was reset and the light has to
        // be counted again.
        AddPerPixelLight(context, light, slot.position, slot.direction);
    }
    lc.sourceLightCounts[selector] = generator.lightBlockState[selector].lightCount;
}

// Instancing draws quad lists of this many quads or more.
constexpr std::uint32_t MinInstancedQuads = 32;
// The largest count whose byte size still fits 32 bits: 53687091 x 80 = 4294967280, while one quad
// more would wrap past 4294967295.
constexpr std::uint32_t MaxInstancedQuads = 53687091;
// Serves both as the upload size per quad and as the stride of stream 1, so it must stay equal to
// the size of a recorded quad.
constexpr std::uint32_t QuadRecordBytes = 80;

// The recorded quad list by hardware instancing; false when it cannot (the caller draws the expanded list).
bool DrawInstancedQuads(PcRenderContext* context, std::uint32_t drawFlags) {
    GeometryBatch& batch = context->geometryBatch;
    InstancedQuad& quad = InstancedQuad::Instance();
    const QuadListData& quads = batch.RecordedQuads();
    // These checks come before any state is touched, so a refusal leaves nothing to undo. A list
    // of 31 quads is refused here, one of 32 goes on.
    if (!quad.device || quads.quadCount < MinInstancedQuads || quads.quadCount > MaxInstancedQuads ||
        !quads.records)
        return false;
    LightingConstants& lc = context->lightingConstants;
    // The same storage holds other quads from batch to batch: a serial that differs uploads again.
    if (lc.uploadedQuads != quads.records || lc.uploadedQuadCount != quads.quadCount || quads.serial == 0 ||
        lc.uploadedQuadSerial != quads.serial) {
        const auto uploaded =
            StreamingVertexBuffer::Append(quad.instances, quads.records, quads.quadCount * QuadRecordBytes);
        if (!uploaded.ok) {
            // The records pointer was found non-null above, so null can never match it and the
            // next call uploads again.
            lc.uploadedQuads = nullptr;
            return false;
        }
        lc.uploadedQuads = quads.records;
        lc.uploadedQuadCount = quads.quadCount;
        lc.uploadedQuadSerial = quads.serial;
        lc.uploadedQuadOffset = uploaded.offset;
    }
    const VertexColourSource& colours = batch.RecordedColours();
    // The colours inside the quad records serve only if they are the very array the batch was
    // given and need no change: no reordering, no xor, no alpha override, and four colours for
    // each quad. Otherwise a separate colour stream is built.
    const bool packed = colours.colours && colours.colours == quads.colours && colours.order != 1 &&
                        !colours.xorHalf && !colours.alphaOverride && colours.count >= 4 * quads.quadCount &&
                        quad.packedColourDeclaration;
    std::uint32_t colourOffset = 0;
    if (!packed) {
        // One colour per quad, taken at its first corner: quad 3 reads colour 12. ColourAt works
        // from the recorded colour source, so the result can go to the device as it is.
        std::vector<std::uint32_t>& scratch = batch.ColourScratch();
        scratch.resize(quads.quadCount);
        for (std::uint32_t q = 0; q < quads.quadCount; ++q)
            scratch[q] = colours.ColourAt(4 * q);
        const auto uploaded =
            StreamingVertexBuffer::Append(quad.colours, scratch.data(), quads.quadCount * 4);
        if (!uploaded.ok)
            return false;
        colourOffset = uploaded.offset;
    }
    FrameScope frame(false);
    IDirect3DDevice9* device = context->device;
    VertexShaderGenerator& generator = context->vertexShaders;
    // Lighting is switched off for this draw, since the colours come with the quads. The old key
    // and light count are kept to be put back whether or not the program binds.
    const VertexShaderVariantKey saved = generator.pendingKey;
    const std::uint32_t selector = generator.lightBlockSelector ? 1 : 0;
    const std::uint32_t savedCount = generator.lightBlockState[selector].lightCount;
    generator.pendingKey.lighting = 0;
    generator.lightBlockState[selector].lightCount = 0;
    generator.keyDirty = true;
    PcRenderContext::BindVertexBuffers(context, 9, nullptr, nullptr, true);
    PcRenderContext::ApplyTextureStages(context, drawFlags);
    bool drawn = false;
    if (BindInstancedProgram(generator, context->skinningMatrixLimit)) {
        DeviceState::SetVertexDeclaration(device, packed ? quad.packedColourDeclaration : quad.declaration);
        // Stream 0 holds the four corners that all quads share, stream 1 one 80-byte record per
        // quad, and stream 2, when the colours are not packed, one 4-byte colour per quad.
        DeviceState::SetStreamSourceLocked(device, 0, quad.corners, 0, 24);
        DeviceState::SetStreamSourceLocked(device, 1, quad.instances.buffer, lc.uploadedQuadOffset,
                                           QuadRecordBytes);
        if (!packed)
            DeviceState::SetStreamSourceLocked(device, 2, quad.colours.buffer, colourOffset, 4);
        DeviceState::SetIndices(device, quad.indices);
        // Stream 0's frequency carries the number of instances, and the instance streams step once
        // per instance. With 100 quads the single indexed draw below, 4 vertices and 2 triangles,
        // runs 100 times and gives 200 triangles.
        DeviceState::SetStreamSourceFreq(device, 0, D3DSTREAMSOURCE_INDEXEDDATA | quads.quadCount);
        DeviceState::SetStreamSourceFreq(device, 1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
        if (!packed)
            DeviceState::SetStreamSourceFreq(device, 2, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
        drawn = SUCCEEDED(DeviceState::DrawIndexedTriangles(device, 0, 0, 4, 0, 2));
        // Stream frequencies stay set on the device until changed, so without this reset the next
        // ordinary draw would still be treated as instanced.
        DeviceState::SetStreamSourceFreq(device, 0, 1);
        DeviceState::SetStreamSourceFreq(device, 1, 1);
        if (!packed) {
            DeviceState::SetStreamSourceFreq(device, 2, 1);
            DeviceState::SetStreamSourceLocked(device, 2, nullptr, 0, 0);
        }
    }
    generator.pendingKey.vertexColor = saved.vertexColor;
    generator.pendingKey.lighting = saved.lighting;
    generator.pendingKey.twoLights = saved.twoLights;
    generator.lightBlockState[selector].lightCount = savedCount;
    generator.keyDirty = true;
    // The streams and the declaration were set on the device directly, so the usual vertex binding
    // has to be made again.
    context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
    return drawn;
}

// The two-texture draw's vertex: position, diffuse, specular (fog alpha), uv, second uv.
struct TwoTextureVertex {
    float position[3];
    std::uint32_t diffuse;
    std::uint32_t specular;
    float uv[2];
    float uv2[2];
};
// The device reads these bytes through the vertex format given in DrawTwoTextureList, so the order
// and size must match it: 12 + 4 + 4 + 8 + 8 = 36.
static_assert(sizeof(TwoTextureVertex) == 36);

// Fog alpha of a vertex seen from the camera: 255 before the fog starts, falling to (1 - amount) x 255 at
// its end.
std::uint32_t FogAlphaOf(const Engine::Math::Vec3& world, const Engine::Math::Transform::Value& camera,
                         const FogRecord& fog) {
    // Depth is measured along the negated row 1 of the camera matrix, starting from the camera
    // position in row 3. It is not the straight-line distance, so points on a plane across the
    // view get equal fog.
    const float depth =
        -((world.x - camera.m[3][0]) * camera.m[1][0] + (world.y - camera.m[3][1]) * camera.m[1][1] +
          (world.z - camera.m[3][2]) * camera.m[1][2]);
    // t is 1 up to the start and 0 from the end on. With start 100, end 300, maximum 0.8 and depth
    // 200, t is 0.5, a is 1 - 0.5 x 0.8 = 0.6, and the result is 153.
    float t = (fog.end - depth) / (fog.end - fog.start);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float a = 1.0f - (1.0f - t) * fog.maximum;
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
    return static_cast<std::uint32_t>(a * 255.0f + 0.5f);
}

// The second layer's draw: each vertex with the layer's environment uv from its normal and, with CPU fog,
// the fog alpha in its specular colour.
void DrawTwoTextureList(PcRenderContext* context, const LitDrawInputs& d,
                        const Engine::Math::Transform::Value& world, const FogRecord* cpuFog) {
    GeometryBatch& batch = context->geometryBatch;
    const std::vector<BatchVertex>& expanded = batch.Vertices();
    std::vector<std::uint8_t>& scratch = batch.Scratch();
    scratch.clear();
    // Alphas are kept by position index, so a position shared by several triangles is fogged once.
    // A computed value is at most 255 and cannot be mistaken for the unset mark.
    std::vector<std::uint32_t>& fogAlpha = context->lightingConstants.fogAlpha;
    fogAlpha.assign(d.vertexCount, 0xFFFFFFFFu); // not computed yet
    std::size_t k = 0;
    // The expanded list is walked alongside the indices and k moves only for an index in range.
    // This relies on the batch having left out the same indices; otherwise p and the expanded
    // vertex would drift apart.
    for (std::uint64_t j = 0; j < d.indexCount && k < expanded.size(); ++j) {
        const std::uint32_t p = d.positionIndices[d.firstIndex + j];
        if (p >= d.vertexCount)
            continue;
        const BatchVertex& e = expanded[k++];
        TwoTextureVertex v{};
        std::memcpy(v.position, e.position, sizeof v.position);
        v.diffuse = e.colour;
        v.uv[0] = e.uv[0];
        v.uv[1] = e.uv[1];
        // u' = a u + c v + e and v' = b u + d v + f. With (2, 0), (0, 2), (0.5, 0) the point
        // (0.25, 0.5) becomes (1, 1).
        if (d.uvTransform) {
            const float* m = d.uvTransform;
            v.uv[0] = m[0] * e.uv[0] + m[2] * e.uv[1] + m[4];
            v.uv[1] = m[1] * e.uv[0] + m[3] * e.uv[1] + m[5];
        }
        // Without normals each vertex samples the middle of the second texture.
        v.uv2[0] = v.uv2[1] = 0.5f;
        if (d.normals) {
            const float* n = e.normal;
            // The normal is turned by the world matrix and its x and y are mapped from -1..1 to
            // 1..0, so a world normal of (1, 0, 0) gives (0, 0.5). It is not normalised again, so
            // scales in the matrix carry into the uv.
            for (int c = 0; c < 2; ++c)
                v.uv2[c] = 0.5f - 0.5f * (n[0] * world.m[0][c] + n[1] * world.m[1][c] + n[2] * world.m[2][c]);
        }
        v.specular = 0xFFFFFFFFu;
        if (cpuFog) {
            if (fogAlpha[p] == 0xFFFFFFFFu) {
                const Engine::Math::Vec3 at =
                    TransformByMatrix(AsMatrix4(world), {e.position[0], e.position[1], e.position[2]}, 1.0f);
                fogAlpha[p] = FogAlphaOf(at, d.camera, *cpuFog);
            }
            // The alpha takes the top byte over white, so 153 gives 0x99FFFFFF. Without CPU fog
            // the specular stays fully white, which is alpha 255.
            v.specular = 0x00FFFFFFu | fogAlpha[p] << 24;
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v);
        scratch.insert(scratch.end(), bytes, bytes + sizeof v);
    }
    const auto count = static_cast<std::uint32_t>(scratch.size() / sizeof(TwoTextureVertex));
    // Less than one triangle returns before any device state is changed.
    if (count < 3)
        return;
    DeviceState::SetFVF(context->device, D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2);
    PcRenderContext::ApplyTextureStages(context, d.drawFlags);
    if (context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit))
        DeviceState::DrawPrimitiveUP(context->device, D3DPT_TRIANGLELIST, count / 3, scratch.data(),
                                     sizeof(TwoTextureVertex));
}

} // namespace

// The order matters throughout: the lights are loaded before the light passes, the passes run
// before the base pass, and the block selector returns to 0 between the two.
bool PcRenderContext::DrawLitPrimitives(PcRenderContext* context, const LitDrawInputs& d) {
    if (!context || !context->device || !context->inScene || !d.positions || !d.positionIndices ||
        d.indexCount < 3)
        return false;
    IDirect3DDevice9* device = context->device;
    VertexShaderGenerator& generator = context->vertexShaders;
    LightingConstants& lc = context->lightingConstants;
    RenderModeState& mode = context->renderMode;

    // The per-draw scalar and its key flag, put back at the end.
    const float savedScalar = DrawScalar(generator);
    SetDrawScalar(generator, d.scalar);

    // View and projection.
    const float nearValue = context->viewFrame ? context->viewFrame->nearValue : 1.0f;
    const float farValue = context->viewFrame ? context->viewFrame->farValue : 500000.0f;
    // A null from either cache means no matrix is sent, and the device keeps the transform it has.
    if (const Engine::Math::Matrix4* view =
            ViewMatrixCache::Update(context->projectionCache, AsMatrix4(d.camera)))
        DeviceState::SetTransform(device, D3DTS_VIEW, AsDeviceMatrix(*view));
    if (const Engine::Math::Matrix4* projection = ProjectionCache::Perspective(
            context->projectionCache, d.fov, context->width, context->height, nearValue, farValue))
        DeviceState::SetTransform(device, D3DTS_PROJECTION, AsDeviceMatrix(*projection));

    // Colour factor and render mode.
    const std::uint32_t source = d.word & RenderModeBits::ColourSource;
    // Without a second layer the colour bits are the material colour for source 0x4000, mid grey
    // for 0x8000 and 0xA000, and zero otherwise. With one they are the layer's colour, with the
    // top bit of each channel flipped for 0xA000: 0x204060 becomes 0xA0C0E0.
    std::uint32_t factor = 0;
    if (!d.secondLayer)
        factor = source == 0x4000                         ? (d.materialColour & 0xFFFFFFu)
                 : (source == 0x8000 || source == 0xA000) ? 0x808080u
                                                          : 0u;
    else
        factor = (d.secondLayer->colour & 0xFFFFFFu) ^ (source == 0xA000 ? 0x808080u : 0u);
    // Without the flag, alpha is opaque for a single layer and zero for two layers.
    const std::uint32_t factorAlpha =
        (d.word & RenderModeBits::AlphaFromFactor) ? d.alpha : (d.secondLayer ? 0u : 0xFFu);
    factor |= factorAlpha << 24;
    if (!d.secondLayer) {
        SetMaterialState(context, d.word, d.alphaReference, d.textureSelector, factor);
    } else {
        DeviceState::SetTexture(device, 1, d.secondLayer->texture);
        // Bit 0x20 is taken out for a two-layer draw, here and again when the state is set for the
        // base pass.
        SetMaterialState(context, d.word & ~0x20u, d.alphaReference, d.textureSelector, factor);
        const std::uint32_t layerSource = d.secondLayer->word & RenderModeBits::ColourSource;
        const bool bit7 = (d.secondLayer->word & 0x80u) != 0;
        std::uint32_t profile = 6;
        // Game 0 keeps profile 6. In the others a layer source of 0 picks 7 or 9 and 0x4000 picks
        // 8 or 6, the first of each pair when bit 0x80 is set.
        if (Engine::Core::CurrentGame() != 0)
            profile = layerSource == 0 ? (bit7 ? 7u : 9u) : layerSource == 0x4000 ? (bit7 ? 8u : 6u) : 6u;
        BindPixelShaderProfile(context, profile);
        if (Engine::Core::CurrentGame() == 0 || layerSource == 0x4000) {
            // The lowest byte goes into the first component and alpha into the last, each scaled
            // from 0..255 to 0..1.
            const float constant[4] = {float(factor & 0xFF) / 255.0f, float(factor >> 8 & 0xFF) / 255.0f,
                                       float(factor >> 16 & 0xFF) / 255.0f, float(factor >> 24) / 255.0f};
            DeviceState::SetPixelShaderConstantF(device, 0, constant, 1);
        }
    }
    mode.currentTexture = d.texture;

    // The world matrix with its scales multiplied in.
    const Engine::Math::Transform::Value expanded = VertexLighting::ExpandWorldMatrix(d.world, d.worldFlags);

    // Ambient, the lit flag and the light slots.
    const LightSet* ambientSource = d.lightSet ? d.lightSet : d.litObject;
    // lightSet has precedence; the ambient of litObject is used only when there is no lightSet.
    const std::uint8_t lit = ambientSource ? 1 : 0;
    // Packed before SetPerPixelAmbient is called, which gets only the context and has to find the
    // value there.
    if (ambientSource)
        lc.packedAmbient = PackAmbient(*ambientSource);
    if (generator.pendingKey.lighting != lit) {
        generator.pendingKey.lighting = lit;
        generator.keyDirty = true;
        generator.lightsDirty = true;
    }
    if (ambientSource)
        SetPerPixelAmbient(context);
    // Without this reset the blocks would still hold the previous draw's lights, and
    // AddPerPixelLight refuses a light once a block has four.
    lc.sourceLightCounts[0] = lc.sourceLightCounts[1] = 0;
    generator.lightBlockState[0].lightCount = generator.lightBlockState[1].lightCount = 0;
    const bool anyLights = (d.litObject && d.litObject->lightCount) || (d.lightSet && d.lightSet->lightCount);
    if (anyLights) {
        lc.lightCache.Update(d.world, d.worldFlags);
        const Engine::Math::Matrix4& shaderWorld = context->shaderTransforms.a;
        // The slots hold positions made with the shader world matrix, so a change in any of its
        // bytes makes them all stale.
        if (!lc.slotsMade || std::memcmp(&lc.slotsWorld, &shaderWorld, sizeof shaderWorld) != 0) {
            lc.slotsWorld = shaderWorld;
            lc.slotsMade = true;
            std::fill(std::begin(lc.lightCache.dependentValid), std::end(lc.lightCache.dependentValid), 0);
        }
        if (d.litObject)
            UploadLightSource(context, *d.litObject, 1);
        if (d.lightSet)
            UploadLightSource(context, *d.lightSet, 0);
    }
    // The per-pixel light passes come first; the base pass then draws on top (blend field cleared when the
    // passes drew no light, additive after them).
    std::uint32_t baseWord = d.word;
    const bool descriptor = d.perPixel && d.litObject;
    if (descriptor && WantsColourDiffusionRecord(context, d.word))
        AppendLitDrawRecord(context, false, d, nullptr);
    bool perPixelDrew = false;
    if (d.perPixel && d.litObject && d.texture) {
        // Worked on as a copy, so the caller's description stays as it was.
        PerPixelDraw passes = *d.perPixel;
        passes.baseTexture = d.texture;
        passes.lightCount = std::min<std::uint32_t>(d.litObject->lightCount, 4);
        passes.drawWord = d.word;
        passes.drawFlags = d.drawFlags;
        const int result = DrawPerPixelLightPasses(context, passes);
        if (result != 0) {
            // The light passes leave their own program choice in the key. It is cleared so that
            // the base pass does not pick a light-pass program.
            generator.pendingKey.tangentLightVectors = generator.pendingKey.tangentHalfVectors = 0;
            generator.pendingKey.firstLight = 0;
            generator.pendingKey.twoLights = 0;
            generator.keyDirty = true;
            // Result 1 clears the blend bits, so 0x54000 becomes 0x4000; other non-zero results
            // take over the word the passes left in the render mode. Result 0 keeps the draw's own
            // word.
            baseWord = result == 1 ? (d.word & ~0xF0000u) : mode.word;
            perPixelDrew = result != 1;
        }
    }
    // The passes used block 1, and the base pass reads block 0.
    if (lc.sourceSelector != 0) {
        lc.sourceSelector = 0;
        generator.keyDirty = true;
        generator.lightsDirty = true;
    }
    generator.lightBlockSelector = 0;

    // Fog, the vision effect and the world transform.
    const FogRecord& fog = d.fog ? *d.fog : context->worldFrameRecords.currentFog;
    // Both the fog record and the user's video setting must allow fog.
    const bool fogApplies = fog.enabled && Engine::Config::CurrentSettings().video.fogEnabled;
    bool drew = false;

    // The projected-shadow decision: the receive pass may replace the base draw.
    const std::uint32_t texcoordMode =
        d.uvTransform ? 1u : (generator.pendingKey.texcoordMode == 1 ? 0u : generator.pendingKey.texcoordMode);
    // The plan is made before the key takes this draw's texture coordinate mode, so the coming
    // mode is worked out above and passed in.
    const ShadowReceiverPlan receiver = PlanShadowReceiver(context, d, descriptor, texcoordMode);
    const bool baseProfileBound = perPixelDrew && receiver.baseDraws;
    if (baseProfileBound) {
        BindPixelShaderProfile(context, receiver.baseProfile);
        ArmGeneratorFog(context, fog);
    }
    // With this vision state on and its pixel shader not created, the base draw, the receive pass
    // and the later records are all skipped; the clean-up still runs.
    if (!(context->worldFrame.visionState[2] && !context->pixelShaders.created[40])) {
        const bool cpuFog = fogApplies && (d.drawFlags & DrawFlag::FogAllowed);
        DeviceState::SetTransform(device, D3DTS_WORLD, AsDeviceMatrix(AsMatrix4(expanded)));
        if (d.uvTransform) {
            const float* t = d.uvTransform;
            // The six numbers are regrouped by output, so a dot product of each constant with (u,
            // v, 1) gives one transformed coordinate.
            generator.constants[12] = {t[0], t[2], t[4], 0.0f};
            generator.constants[13] = {t[1], t[3], t[5], 0.0f};
            generator.pendingKey.texcoordMode = 1;
            generator.keyDirty = true;
            generator.textureMatricesDirty = true;
        } else if (generator.pendingKey.texcoordMode == 1) {
            // Only mode 1 left by an earlier draw is undone; other modes stay as they are.
            generator.pendingKey.texcoordMode = 0;
            generator.keyDirty = true;
        }

        // Vertex colours: given, the material colour, or lit on the CPU. A material layer whose vertices
        // carry no colours of their own takes the neutral grey for sources 0 and 0xC000, not black.
        const bool neutral = d.neutralColour && !d.colours && (source == 0 || source == 0xC000);
        VertexColourSource colours{d.colours,
                                   d.colourCount,
                                   d.colourOrder == 1 ? 0u : 1u,
                                   neutral ? NeutralSceneColour
                                   : (source == 0 || source == 0x6000 || source == 0xA000 || source == 0xC000)
                                       ? 0xFF000000u
                                       : d.materialColour,
                                   false,
                                   false,
                                   0};
        // These two sources take one colour for the whole draw, so the vertex colours are dropped.
        // The material colour has red low and is swapped to device order.
        if (source == 0x4000 || source == 0x8000) {
            colours.colours = nullptr;
            colours.count = 0;
            colours.defaultColour = SwapRedBlue(d.materialColour);
        } else if ((source == 0 || source == 0xC000) && !d.litObject && d.lightSet) {
            // The CPU computes a colour for each vertex only for a packed model or when there are
            // both normals and lights; otherwise the ambient becomes the default colour. A
            // computed array replaces the given colours and is already in device order, hence
            // order 0.
            if (d.lightSet->packedModel || (d.normals && d.lightSet->lightCount)) {
                const std::vector<std::uint32_t>& lit = VertexLighting::Compute(
                    expanded, d.world, d.worldFlags, d.positions, d.normals, d.vertexCount, *d.lightSet);
                colours.colours = lit.data();
                colours.count = static_cast<std::uint32_t>(lit.size());
                colours.order = 0;
            } else {
                colours.defaultColour = VertexLighting::AmbientColour(*d.lightSet);
            }
        }
        colours.xorHalf = source == 0xA000 && (!colours.colours || d.colourOrder == 0);
        colours.alphaOverride = (d.word & RenderModeBits::AlphaFromFactor) != 0;
        colours.alpha = d.alpha;

        // The batch, then the draw.
        const GeometryDescription geometry{
            d.positions, d.vertexCount, d.positionIndices, d.firstIndex, d.indexCount,
            d.normals,   d.uvs,         d.uvCount,         d.uvIndices,  d.uvsShareIndices};
        GeometryBatch& batch = context->geometryBatch;
        // A cached mesh already has its vertices in device streams, so the first argument is false
        // for it.
        const bool prepared =
            batch.Prepare(d.cachedMesh == nullptr, geometry, colours) != GeometryBatch::Nothing;
        if (prepared) {
            // The light passes can have changed the material state, so it is set again from the
            // base word before drawing.
            SetMaterialState(context, d.secondLayer ? (baseWord & ~0x20u) : baseWord, d.alphaReference,
                             d.textureSelector, factor);
            mode.currentTexture = d.texture;
        }
        if (!receiver.baseDraws) {
            // the receive pass below draws instead
        } else if (prepared && d.cachedMesh) {
            // A cached mesh is tested before the second layer, so a draw with both goes out as the
            // mesh.
            ApplyTextureStages(context, d.drawFlags);
            DrawCachedMesh(context, *d.cachedMesh);
            drew = true;
        } else if (prepared && d.secondLayer) {
            DrawTwoTextureList(context, d, expanded, cpuFog ? &fog : nullptr);
            drew = true;
        } else if (prepared) {
            // A draw that may be deferred needs its expanded vertices for the deferral, so it does
            // not go through instancing.
            const bool deferrable =
                (d.word & RenderModeBits::AlphaCapableA) && context->screenEffectBytes.deferralEnabled;
            if (!(batch.QuadListRecorded() && !deferrable && DrawInstancedQuads(context, d.drawFlags)))
                DrawBatchVertices(context, batch.Vertices(), d.drawFlags, true);
            drew = true;
        }
        // The profile bound ahead for the base pass is released before the records and the receive
        // pass.
        if (baseProfileBound)
            BindPixelShaderProfile(context, 0);

        // Records for the shadow maps, the receive pass, and the records of a draw without descriptor.
        if (descriptor && drew && WantsShadowMapRecord(context))
            AppendLitDrawRecord(context, true, d, nullptr);
        if (prepared && receiver.receiver != ReceiverCase::None) {
            const bool cpuFog = fogApplies && (d.drawFlags & DrawFlag::FogAllowed);
            DrawShadowReceiver(context, {&d, receiver, baseWord, factor, perPixelDrew, cpuFog ? &fog : nullptr,
                                         expanded});
        }
        // These records take the batch's vertices, so they need a prepared batch; descriptor draws
        // are recorded without them.
        if (prepared && !descriptor) {
            if (WantsColourDiffusionRecord(context, d.word))
                AppendLitDrawRecord(context, false, d, &batch.Vertices());
            if (WantsShadowMapRecord(context))
                AppendLitDrawRecord(context, true, d, &batch.Vertices());
        }
    }

    // Clean-up.
    if (d.secondLayer) {
        // Texture stage 1 belongs to the second layer alone and would otherwise show in later
        // draws.
        DeviceState::SetTexture(device, 1, nullptr);
        SetDefaultTextureStages(device);
    }
    (void)drew;
    SetDrawScalar(generator, savedScalar);
    // The result tells whether the scalar in force before this call was non-zero, not whether
    // anything was drawn.
    return savedScalar != 0.0f;
}

void PcRenderContext::DrawBatchVertices(PcRenderContext* context, const std::vector<BatchVertex>& list,
                                        std::uint32_t drawFlags, bool mayRecord) {
    if (list.empty())
        return;
    FrameScope frame(false);
    VertexShaderGenerator& generator = context->vertexShaders;
    LightingConstants& lc = context->lightingConstants;
    // The vertices bring finished colours, so lighting and the light count are zero while the
    // program is chosen. Both are put back below even when binding fails.
    const VertexShaderVariantKey saved = generator.pendingKey;
    const std::uint32_t selector = generator.lightBlockSelector ? 1 : 0;
    const std::uint32_t savedCount = generator.lightBlockState[selector].lightCount;
    generator.pendingKey.lighting = 0;
    generator.lightBlockState[selector].lightCount = 0;
    generator.keyDirty = true;
    BindVertexBuffers(context, 9, nullptr, nullptr, true);
    ApplyTextureStages(context, drawFlags);
    if (generator.Bind(nullptr, context->skinningMatrixLimit)) {
        // Whole triangles only: 8 vertices give 2 triangles and the last two are left out.
        const auto triangles = static_cast<std::uint32_t>(list.size() / 3);
        // The deferral is tried only after the other conditions hold. If it declines, the list is
        // drawn at once.
        const bool deferred = mayRecord && (context->renderMode.word & RenderModeBits::AlphaCapableA) &&
                              context->screenEffectBytes.deferralEnabled &&
                              DeferUserPointerDraw(context->device, list.data(), triangles, sizeof(BatchVertex));
        if (!deferred)
            DeviceState::DrawPrimitiveUP(context->device, D3DPT_TRIANGLELIST, triangles, list.data(),
                                         sizeof(BatchVertex));
    }
    // These fields are put back one by one; a change made during the draw to another part of the
    // key stays.
    generator.pendingKey.vertexColor = saved.vertexColor;
    generator.pendingKey.texcoordCount = saved.texcoordCount;
    generator.pendingKey.texcoordMode = saved.texcoordMode;
    generator.pendingKey.twoLights = saved.twoLights;
    generator.pendingKey.lighting = saved.lighting;
    generator.lightBlockState[selector].lightCount = savedCount;
    (void)lc;
    // The bound program no longer matches the restored key, so the next draw has to choose again.
    generator.keyDirty = true;
}

} // namespace vur::render
