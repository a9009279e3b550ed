/*
 * Builds the colour-diffusion mask in the alpha channel of the first auxiliary target. The step
 * checks that the effect is active, sets the target and a viewport of its size, and starts the
 * pass. The pass saves the material state and the generator's key, writes a base over the
 * viewport, replays pool A on top and puts the saved state back. Given a renderer, the step
 * empties pool A on its failure paths too. It leaves the target and viewport set, so whatever
 * draws next must choose its own.
 */
#include "render/dx9/recorded/ColourDiffusion.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/recorded/DrawRecords.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/LightConstants.h"
#include "render/dx9/world/RenderModeWord.h"
#include "render/dx9/world/WorldPasses.h"

#include <cstring>

namespace Engine::Render::DX9 {

using vur::render::PcRenderContext;

namespace {

// Pre-transformed position and colour (D3DFVF_XYZRHW | D3DFVF_DIFFUSE).
struct MaskVertex {
    // Four 4-byte floats and a 4-byte colour make the 20-byte stride given to the dynamic buffer,
    // so the layout must stay free of padding.
    float x, y, z, rhw;
    std::uint32_t colour;
};
static_assert(sizeof(MaskVertex) == 20);
constexpr std::int32_t MaskVertexFvf = 0x44;
constexpr std::uint32_t MaskVertexFormat = 11;
constexpr std::uint32_t MaskProfile = 11;
// Colour writes off, alpha written.
constexpr std::uint32_t MaskWord = 0x60;
// Blend kind 0, no depth write, colour writes off.
constexpr std::uint32_t MaskRecordBits = 0x240;
constexpr std::uint32_t NoCulling = 0x800;
constexpr std::uint32_t ExpandedFormat = 9;

void AllowAlphaWrite(PcRenderContext* context, bool allowed) {
    RenderModeState& mode = context->renderMode;
    // This touches only the tracked mode; the dirty bit is what carries a change to the device
    // later.
    if (mode.alphaWriteAllowed != allowed) {
        mode.alphaWriteAllowed = allowed;
        mode.dirtyGroups |= DirtyGroup::ColourWrite;
    }
}

void DrawRecordIntoMask(PcRenderContext* context, const LightingDrawRecord& record) {
    const RenderModeState& state = record.renderState;
    RestoreGeneratorState(context->vertexShaders, record.key);
    // The recorded word keeps everything but its blend field, which drops to kind 0 before the
    // mask bits are added: 0x74284 becomes 0x4284, then 0x42C4.
    PcRenderContext::SetMaterialState(context, (state.word & ~BlendMode::Mask) | MaskRecordBits,
                                      static_cast<std::uint8_t>(state.alphaReference), state.textureSelector,
                                      state.colour);
    RenderModeState& mode = context->renderMode;
    // Assigned after SetMaterialState, so that the recorded textures replace whatever that call
    // selected.
    mode.currentTexture = state.currentTexture;
    mode.textureOverride = state.textureOverride;
    if (record.hasMesh) {
        mode.binding.format = state.binding.format;
        mode.binding.stream0 = state.binding.stream0;
        mode.binding.dynamic = state.binding.dynamic;
        mode.binding.stream1 = state.binding.stream1;
        // The binding fields were written directly, so without this bit the draw could still use
        // the previous streams.
        mode.dirtyGroups |= DirtyGroup::VertexBinding;
        PcRenderContext::DrawCachedMesh(context, record.mesh);
        return;
    }
    // Without a mesh the record's own vertices are drawn from system memory, three to a triangle,
    // so no vertex buffers are bound.
    PcRenderContext::BindVertexBuffers(context, ExpandedFormat, nullptr, nullptr, false);
    PcRenderContext::ApplyTextureStages(context, context->flagWords.render);
    if (context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit))
        DeviceState::DrawPrimitiveUP(context->device, D3DPT_TRIANGLELIST, record.triangleCount,
                                     record.vertices.data(), sizeof(BatchVertex));
}

} // namespace

void DrawFullViewportPass(PcRenderContext* context) {
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    FrameScope frame(false);
    PcRenderContext::SetMaterialState(context, MaskWord, 0, -1, 0);
    // Kept so that the pass can also run on its own; inside RunColourDiffusionPass alpha writes
    // are already allowed and stay so.
    const bool alphaWriteWas = context->renderMode.alphaWriteAllowed;
    AllowAlphaWrite(context, true);
    const bool program = context->pixelShaders.created[MaskProfile] != 0;
    const float maskConstant[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    if (program) {
        PcRenderContext::BindPixelShaderProfile(context, MaskProfile);
        DeviceState::SetPixelShaderConstantF(device, 7, maskConstant, 1);
    } else {
        // Without the mask program the fixed stages write the alpha, not a program left bound.
        PcRenderContext::BindPixelShaderProfile(context, 0);
    }
    DynamicVertexBuffer* buffer =
        PcRenderContext::AcquireDynamicVertexBuffer(context, 4, sizeof(MaskVertex), MaskVertexFvf);
    // If no space can be had the quad is skipped, but the clean-up at the end of the function
    // still runs.
    std::uint8_t* bytes = buffer ? PcRenderContext::ReserveDynamicVertices(context, buffer, 4) : nullptr;
    if (bytes) {
        const auto width = static_cast<float>(context->viewport.Width);
        const auto height = static_cast<float>(context->viewport.Height);
        // Corners in pixels, going round from the top left: a 640 x 480 viewport gives (0, 0),
        // (640, 0), (640, 480) and (0, 480).
        const MaskVertex corners[4] = {{0.0f, 0.0f, 0.0f, 1.0f, 0},
                                       {width, 0.0f, 0.0f, 1.0f, 0},
                                       {width, height, 0.0f, 1.0f, 0},
                                       {0.0f, height, 0.0f, 1.0f, 0}};
        std::memcpy(bytes, corners, sizeof corners);
        // Where the four vertices landed in the shared buffer. It becomes the draw's base vertex,
        // so quad indices 0 to 3 reach them.
        const std::uint32_t start = buffer->lastStart;
        ResetVertexKeyMaterial(context);
        RenderVertexBinding& binding = context->renderMode.binding;
        binding.format = MaskVertexFormat;
        binding.stream0 = nullptr;
        binding.stream1 = nullptr;
        binding.dynamic = buffer;
        PcRenderContext::FlushVertexBinding(context);
        // The binding was flushed just above, so nothing is left to do for this group.
        context->renderMode.dirtyGroups &= ~DirtyGroup::VertexBinding;
        PcRenderContext::ApplyTextureStages(context, NoCulling);
        // Read before Bind, because the upload there is what can overwrite c7 and the flag need
        // not survive it.
        const bool materialDirty = context->vertexShaders.materialDirty;
        const bool bound = context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit);
        // The vertex program's material upload shares c7 with the mask program: put the mask's value back.
        if (program && materialDirty)
            DeviceState::SetPixelShaderConstantF(device, 7, maskConstant, 1);
        if (IndexBuffer* quads = PcRenderContext::QuadIndexBuffer(context)) {
            quads->Upload();
            DeviceState::SetIndices(device, quads->buffer);
        }
        if (bound && SUCCEEDED(DeviceState::FlushPending(device)))
            DeviceState::DrawIndexedTriangles(device, static_cast<std::int32_t>(start), 0, 4, 0, 2);
    }
    if (context->pixelShaders.created[0])
        SetDefaultTextureStages(device);
    AllowAlphaWrite(context, alphaWriteWas);
}

void FlushDeferredDrawQueue(PcRenderContext* context) {
    if (!context)
        return;
    DrawRecordPool& pool = context->poolA;
    // Should a replayed draw try to record itself, Acquire now returns null, so the pool cannot
    // grow under the loop.
    pool.disabled = true;
    for (std::uint64_t i = 0; i < pool.inUse && i < pool.records.size(); ++i) {
        const LightingDrawRecord& record = *pool.records[i];
        // Fewer than three vertices make no triangle.
        if (!record.hasMesh && record.vertices.size() < 3)
            continue;
        // Without a device nothing is drawn, yet the pool is still emptied below.
        if (context->device)
            DrawRecordIntoMask(context, record);
    }
    pool.Recycle();
    pool.disabled = false;
}

PcRenderContext* RunColourDiffusionPass(PcRenderContext* context) {
    if (!context)
        return context;
    AllowAlphaWrite(context, true);
    RenderModeState& mode = context->renderMode;
    // Copied out now because the base pass and each replayed record overwrite these fields.
    const std::uint32_t colour = mode.colour;
    const std::uint32_t alphaReference = mode.alphaReference;
    const std::int32_t textureSelector = mode.textureSelector;
    const std::uint32_t word = mode.word;
    IDirect3DBaseTexture9* const texture = mode.currentTexture;
    IDirect3DBaseTexture9* const textureOverride = mode.textureOverride;
    VertexShaderGenerator& generator = context->vertexShaders;
    const VertexShaderVariantKey key = generator.pendingKey;

    DrawFullViewportPass(context);
    FlushDeferredDrawQueue(context);

    generator.pendingKey = key;
    // The replays left their own dirty flags behind, so every group is marked for upload with the
    // restored key.
    generator.SetAllDirty();
    PcRenderContext::SetMaterialState(context, word, static_cast<std::uint8_t>(alphaReference),
                                      textureSelector, colour);
    mode.currentTexture = texture;
    mode.textureOverride = textureOverride;
    mode.dirtyGroups |= DirtyGroup::VertexBinding;
    AllowAlphaWrite(context, false);
    return context;
}

void RunColourDiffusionStep(PcRenderContext* context) {
    vur::render::JournalStep("colour diffusion");
    if (!context)
        return;
    // Records the pass does not take would pile up from frame to frame.
    const auto skip = [context] { context->poolA.Recycle(); };
    // Recording tests the same capture flag and effect state in WantsColourDiffusionRecord, but
    // either may have changed since the draws were recorded.
    if (!context->device || !context->screenEffectBytes.sceneCaptured || !IsColorDiffusionActive(context))
        return skip();
    IDirect3DTexture9* target = context->auxiliaryTargets.textures[0];
    IDirect3DSurface9* surface = nullptr;
    // GetSurfaceLevel adds a reference, which the Release below gives back whether or not the pass
    // ran.
    if (!target || FAILED(target->GetSurfaceLevel(0, &surface)) || !surface)
        return skip();
    bool ran = false;
    if (SUCCEEDED(DeviceState::SetRenderTarget0(context->device, surface))) {
        D3DVIEWPORT9 viewport{};
        viewport.Width = context->auxiliaryTargets.width;
        viewport.Height = context->auxiliaryTargets.height;
        viewport.MaxZ = 1.0f;
        if (SUCCEEDED(context->device->SetViewport(&viewport))) {
            // DrawFullViewportPass sizes its quad from this copy, not from the device, so a stale
            // one would cover the wrong area.
            context->viewport = viewport;
            RunColourDiffusionPass(context);
            ran = true;
        }
    }
    surface->Release();
    // A pass that ran has already emptied the pool in FlushDeferredDrawQueue.
    if (!ran)
        skip();
}

} // namespace Engine::Render::DX9
