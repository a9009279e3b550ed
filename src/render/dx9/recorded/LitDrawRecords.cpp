/*
 * Handles what a lit draw records for later passes and how it receives projected shadows. The two
 * Wants tests decide on recording, and AppendLitDrawRecord copies the renderer's state into the
 * matching pool. PlanShadowReceiver chooses the receiver case and whether the base draw still
 * happens; DrawShadowReceiver later carries out that plan by changing the program, blending,
 * constants and fog around the receive pass. The base draw must follow the same plan, since one
 * case adds to its pixels and the others take its place.
 */
#include "render/dx9/recorded/LitDrawRecords.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/world/RenderModeWord.h"
#include "render/scene/ShadowDrawQueries.h"

#include <cstring>

namespace Engine::Render::DX9 {

using vur::render::PcRenderContext;

namespace {

constexpr std::uint32_t ObjectReceiverBits = (1u << 7) | (1u << 9);
constexpr std::uint32_t BlendFieldShift = 16;
constexpr std::uint32_t FactorAlphaBit = 0x400;

std::uint32_t WithBlendField(std::uint32_t word, std::uint32_t field) {
    // Only the low four bits of the field are used: 0xB put into 0x74284 gives 0xB4284.
    return (word & ~BlendMode::Mask) | (field & 0xF) << BlendFieldShift;
}

// Four floats of a packed colour in the given byte order, each byte / 255.
void SetColourConstant(IDirect3DDevice9* device, std::uint32_t reg, std::uint32_t colour,
                       const int (&bytes)[4]) {
    // The order {2, 1, 0, 3} turns 0xFF804020 into bytes 0x80, 0x40, 0x20 and 0xFF, or about 0.50,
    // 0.25, 0.13 and 1.0.
    float value[4];
    for (int i = 0; i < 4; ++i)
        value[i] = static_cast<float>(colour >> (8 * bytes[i]) & 0xFF) / 255.0f;
    DeviceState::SetPixelShaderConstantF(device, reg, value, 1);
}

} // namespace

bool WantsColourDiffusionRecord(const PcRenderContext* context, std::uint32_t word) {
    return context && context->screenEffectBytes.sceneCaptured && (word & RenderModeBits::AlphaCapableA) &&
           IsColorDiffusionActive(context);
}

bool WantsShadowMapRecord(const PcRenderContext* context) {
    return context && context->screenEffectBytes.shadowMapPerObject && !context->poolB.disabled &&
           context->screenEffectBytes.deferralEnabled &&
           Render::IsShadowMapDraw(context->worldFrame.currentObject, context->worldFrame.shadowMapReference);
}

void AppendLitDrawRecord(PcRenderContext* context, bool shadowMap, const LitDrawInputs& draw,
                         const std::vector<BatchVertex>* vertices) {
    DrawRecordPool& pool = shadowMap ? context->poolB : context->poolA;
    LightingDrawRecord* record = pool.Acquire();
    // The pool is being replayed, so this draw must not be recorded.
    if (!record)
        return;
    record->object = shadowMap ? context->worldFrame.shadowMapReference : nullptr;
    record->currentObject = context->worldFrame.currentObject;
    if (shadowMap) {
        std::memcpy(record->world, &draw.world.m[0][0], sizeof record->world);
        record->worldFlags[0] = draw.worldFlags.hasTranslation;
        record->worldFlags[1] = draw.worldFlags.hasRotation;
        record->worldFlags[2] = draw.worldFlags.hasScale;
        record->alphaCull = MakeAlphaCullRecord(context->renderMode.word,
                                                static_cast<std::uint8_t>(context->renderMode.alphaReference),
                                                context->renderMode.lastDrawFlags);
    }
    // Copied rather than referenced, because the generator and the mode go on changing before the
    // record is replayed.
    SnapshotGeneratorState(record->key, context->vertexShaders);
    record->renderState = CaptureRenderState(context->renderMode);
    // A cached mesh takes precedence over the vertex list. With neither, the record is still
    // counted, and FlushDeferredDrawQueue passes over it in pool A.
    if (draw.cachedMesh) {
        record->hasMesh = true;
        record->mesh = *draw.cachedMesh;
    } else if (vertices) {
        record->vertices.assign(vertices->begin(), vertices->end());
        record->triangleCount = static_cast<std::uint32_t>(vertices->size() / 3);
    }
    // Counted in last: until this call, Acquire would hand out the same slot again.
    pool.Append();
}

ShadowReceiverPlan PlanShadowReceiver(const PcRenderContext* context, const LitDrawInputs& draw,
                                      bool descriptor, std::uint32_t texcoordMode) {
    ShadowReceiverPlan plan;
    // Every condition must hold. Either receiver bit is enough, but a draw without a descriptor
    // also needs texcoordMode 0.
    const bool receives = Config::CurrentSettings().video.shadowQuality != 0 && Core::CurrentGame() == 1 &&
                          (draw.objectFlags & ObjectReceiverBits) &&
                          Render::ReceivesProjectedShadows(context->worldFrame.currentObject) &&
                          (descriptor || texcoordMode == 0);
    if (!receives)
        return plan;
    // Without a descriptor the receive pass draws the surface itself, so the base draw is dropped.
    if (!descriptor) {
        plan.receiver = ReceiverCase::ReplacesBase;
        plan.baseDraws = false;
        return plan;
    }
    // Blend kind 1 or alpha testing keeps the base, with the receive pass laid over it; any other
    // described draw is replaced. A word of 0x10000 has field 1 and so keeps its base.
    const bool blended = ((draw.word & BlendMode::Mask) >> BlendFieldShift) == 1;
    const bool alphaTested = (draw.word & RenderModeBits::AlphaTest) != 0;
    plan.receiver = blended || alphaTested ? ReceiverCase::KeepsBase : ReceiverCase::ReplacesDescribed;
    plan.baseDraws = plan.receiver == ReceiverCase::KeepsBase;
    return plan;
}

void ArmGeneratorFog(PcRenderContext* context, const FogRecord& fog) {
    VertexShaderGenerator& generator = context->vertexShaders;
    const float range = fog.end - fog.start;
    // The last component is the reciprocal of the range: start 100 and end 300 give 0.005. Equal
    // ends store 0 instead of dividing by zero.
    generator.constants[24] = {fog.start, fog.end, fog.maximum, range != 0.0f ? 1.0f / range : 0.0f};
    generator.fogDirty = true;
    generator.keyDirty = true;
}

void DrawShadowReceiver(PcRenderContext* context, const ReceivePass& pass) {
    if (!context || !context->device || !pass.draw || pass.plan.receiver == ReceiverCase::None)
        return;
    IDirect3DDevice9* device = context->device;
    const LitDrawInputs& draw = *pass.draw;
    RenderModeState& mode = context->renderMode;
    const bool keepsBase = pass.plan.receiver == ReceiverCase::KeepsBase;
    // Read before the block below clears it; the fog decision at the end needs the old value.
    const std::uint32_t fogWasOn = mode.fogOn;
    const std::uint32_t fogWasAllowed = mode.fogAllowed;
    if (keepsBase) {
        // The receive pass adds to what the base drew: fog once is enough.
        mode.fogColour = 0;
        mode.fogOn = 0;
        mode.dirtyGroups |= DirtyGroup::Fog;
        DeviceState::SetRenderState(device, D3DRS_FOGENABLE, FALSE);
    }
    if (pass.fog)
        ArmGeneratorFog(context, *pass.fog);
    context->vertexShaders.keyDirty = true;
    const std::uint32_t maps = context->shadowMaps.count;
    // A count of exactly one selects the first program variant; any other count, zero included,
    // selects the second.
    const std::uint32_t twoMaps = maps != 1 ? 1 : 0;
    Matrix4x4 world;
    std::memcpy(world.data(), &pass.world.m[0][0], sizeof world);
    static const std::vector<BatchVertex> noVertices;
    // A cached mesh brings its own geometry, so the batch's vertices must not be passed along with
    // it.
    const std::vector<BatchVertex>& list = draw.cachedMesh ? noVertices : context->geometryBatch.Vertices();
    if (pass.plan.receiver == ReceiverCase::ReplacesBase) {
        const bool factorAlpha = (draw.word & FactorAlphaBit) != 0;
        // With the factor bit set and two maps this is 36 + 1 = 37. Only the 36 and 37 pair is
        // given the colour factor in c2.
        PcRenderContext::BindPixelShaderProfile(context, (factorAlpha ? 36 : 34) + twoMaps);
        if (factorAlpha)
            SetColourConstant(device, 2, pass.colourFactor, {0, 1, 2, 3});
    } else {
        std::uint32_t word;
        std::uint32_t profile;
        if (keepsBase) {
            const std::uint32_t blend = (pass.baseWord & BlendMode::Mask) >> BlendFieldShift;
            // Clearing the low two bits and setting the next two turns any four-bit kind into 0xC:
            // kind 1 gives 0 | 12 = 12.
            word = WithBlendField(pass.baseWord, (blend & ~3u) | 0xC);
            profile = 28 + twoMaps;
        } else {
            word = WithBlendField(pass.baseWord, pass.perPixelDrew ? 0xB : 0xA);
            // The map variants lie two apart here, not one as in the other cases: receiveBase
            // itself for one map, receiveBase + 2 otherwise.
            profile = pass.plan.receiveBase + 2 * twoMaps;
        }
        mode.word = word;
        // The word was written directly, so this bit is needed for the new blend kind to reach the
        // device.
        mode.dirtyGroups |= DirtyGroup::Blending;
        PcRenderContext::BindPixelShaderProfile(context, profile);
        SetColourConstant(device, 7, draw.materialColour, {2, 1, 0, 3});
        // Every constant group again but the material's, whose upload would overwrite c7.
        VertexShaderGenerator& generator = context->vertexShaders;
        const bool materialDirty = generator.materialDirty;
        generator.SetAllDirty();
        generator.materialDirty = materialDirty;
    }
    PcRenderContext::DrawShadowReceivePass(context, list, world, draw.cachedMesh);
    // Returns to profile 0, so that the receive program is not left bound for the next draw.
    PcRenderContext::BindPixelShaderProfile(context, 0);
    if (keepsBase) {
        // Fog comes back only if this draw allows it, the settings enable it, and it was both on
        // and allowed on entry.
        const bool fogOn = (draw.drawFlags & DrawFlag::FogAllowed) &&
                           Config::CurrentSettings().video.fogEnabled && fogWasOn && fogWasAllowed;
        mode.fogOn = fogOn ? 1 : 0;
        DeviceState::SetRenderState(device, D3DRS_FOGENABLE, fogOn ? TRUE : FALSE);
    }
}

} // namespace Engine::Render::DX9
