/*
 * Draws a UI frame's batches as lists of pre-transformed triangles. The state about to be
 * overwritten is captured, the fixed UI state is set, and each batch's vertices are converted
 * chunk by chunk into a reused buffer and drawn with the batch's cached texture. The restore runs
 * even when an earlier step failed, because it also gives back the references the capture took.
 * The three state tables drive setting, capture and restore alike, so their order and lengths tie
 * these steps together.
 */
#include "render/dx9/ui/UiFrameDraw.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/ImageTextureCache.h"

#include <algorithm>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

// The type is a plain integer so that one struct serves render, sampler and stage states; it is
// cast to the matching enum at each use.
struct StateValue {
    std::uint32_t type;
    std::uint32_t value;
};

// Entry i is saved in element i of the backup's array. A new entry also needs a larger array in
// UiStateBackup and larger loop bounds in Capture and Restore, which use literal counts; the same
// goes for the two tables below.
constexpr StateValue UiRenderStates[14] = {
    {D3DRS_ZENABLE, 0},
    {D3DRS_ZWRITEENABLE, 0},
    {D3DRS_LIGHTING, 0},
    {D3DRS_FOGENABLE, 0},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_ALPHATESTENABLE, 0},
    {D3DRS_ALPHABLENDENABLE, 1},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SEPARATEALPHABLENDENABLE, 0},
    {D3DRS_STENCILENABLE, 0},
    {D3DRS_SCISSORTESTENABLE, 0},
    {D3DRS_COLORWRITEENABLE, 15},
};

constexpr StateValue UiSamplerStates[5] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},   {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
};

// Colour is texture times diffuse times two, which undoes the halving in ToDeviceVertex. Alpha is
// not halved there and so uses the plain product.
constexpr StateValue UiStageStates[9] = {
    {D3DTSS_TEXCOORDINDEX, 0},           {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {D3DTSS_COLOROP, D3DTOP_MODULATE2X}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_DIFFUSE},   {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

// Takes the pointer by reference and leaves it null, so a second call releases nothing.
template <class T> void DropReference(T*& pointer) {
    if (pointer)
        pointer->Release();
    pointer = nullptr;
}

// Sets the fixed UI state directly on the device; false at the first refusal.
bool SetUiState(IDirect3DDevice9* device, const UIFrame& frame) {
    // Null shaders select the fixed-function pipeline, which the stage table relies on. A
    // frequency of 1 ends any instancing left on stream 0.
    if (FAILED(DeviceState::SetVertexShader(device, nullptr)) ||
        FAILED(DeviceState::SetPixelShader(device, nullptr)) ||
        FAILED(DeviceState::SetFVF(device, UiVertexFvf)) ||
        FAILED(DeviceState::SetStreamSourceFreq(device, 0, 1)))
        return false;
    for (const StateValue& state : UiRenderStates)
        if (FAILED(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state.type), state.value)))
            return false;
    for (const StateValue& state : UiSamplerStates)
        if (FAILED(device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(state.type), state.value)))
            return false;
    for (const StateValue& state : UiStageStates)
        if (FAILED(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(state.type),
                                                state.value)))
            return false;
    // Disabling stage 1 ends the texture cascade, so the output of stage 0 is the final colour.
    if (FAILED(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE)))
        return false;
    const D3DVIEWPORT9 viewport{0, 0, frame.width, frame.height, 0.0f, 1.0f};
    return SUCCEEDED(device->SetViewport(&viewport));
}

// One static buffer keeps its capacity from frame to frame. It holds only the chunk being drawn,
// so two draws must not overlap in time.
std::vector<UiVertex>& Scratch() {
    static std::vector<UiVertex> scratch;
    return scratch;
}

void DrawBatches(IDirect3DDevice9* device, const UIFrame& frame) {
    std::vector<UiVertex>& scratch = Scratch();
    scratch.reserve(std::min<std::size_t>(frame.vertices.size(), UiChunkVertices));
    const float width = static_cast<float>(frame.width);
    const float height = static_cast<float>(frame.height);
    for (const UIFrame::Batch& batch : frame.batches) {
        // A missing texture skips just this batch, while a refused device call below ends the
        // whole frame's drawing.
        IDirect3DTexture9* texture = ImageTextureCache::Get(batch.state);
        if (!texture)
            continue;
        if (FAILED(device->SetTexture(0, texture)))
            return;
        // A batch reaching past the vertices is drawn as far as they go.
        const std::size_t first = std::min<std::size_t>(batch.firstVertex, frame.vertices.size());
        // With 1000 vertices, a batch of 300 starting at 900 ends at 1000 and yields 33 triangles.
        // A start past the end gives an empty range.
        const std::size_t end = std::min<std::size_t>(first + batch.vertexCount, frame.vertices.size());
        // 1536 is a multiple of 3, so no triangle is split between chunks. A batch of 4000 goes
        // out as 1536, 1536 and 928 vertices, that is 512, 512 and 309 triangles with one vertex
        // left over.
        for (std::size_t start = first; start < end; start += UiChunkVertices) {
            const std::size_t count = std::min<std::size_t>(UiChunkVertices, end - start);
            scratch.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                scratch[i] = ToDeviceVertex(frame.vertices[start + i], width, height);
            if (count / 3 == 0)
                continue;
            if (FAILED(DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST,
                                                    static_cast<std::uint32_t>(count / 3), scratch.data(),
                                                    sizeof(UiVertex))))
                return;
        }
    }
}

} // namespace

// Positions come in as fractions of the target: x = 0.5 at width 1280 becomes 639.5. The mask
// removes the bit each colour channel receives from its neighbour in the shift, and alpha is taken
// unshifted, so 0x80FF4020 becomes 0x807F2010.
UiVertex ToDeviceVertex(const UIFrame::Vertex& in, float width, float height) {
    return {width * in.x - 0.5f,
            height * in.y - 0.5f,
            0.0f,
            1.0f,
            ((in.colour >> 1) & 0x007F7F7Fu) | (in.colour & 0xFF000000u),
            in.u,
            in.v};
}

// Stops at the first getter that fails. The getters for shaders, declaration, stream and texture
// add references, so Restore must follow even when this returns false.
bool UiStateBackup::Capture() {
    captured = false;
    IDirect3DDevice9* d = device;
    bool ok = SUCCEEDED(d->GetViewport(&viewport)) && SUCCEEDED(d->GetVertexShader(&vertexShader)) &&
              SUCCEEDED(d->GetPixelShader(&pixelShader)) && SUCCEEDED(d->GetFVF(&fvf));
    // A format code of 0 means a vertex declaration is in use. Setting one replaces the other on
    // the device, so only the active one is saved and put back.
    if (ok && fvf == 0)
        ok = SUCCEEDED(d->GetVertexDeclaration(&declaration));
    ok = ok && SUCCEEDED(d->GetStreamSource(0, &stream, &streamOffset, &streamStride)) &&
         SUCCEEDED(d->GetStreamSourceFreq(0, &streamFrequency)) && SUCCEEDED(d->GetTexture(0, &texture));
    for (int i = 0; ok && i < 14; ++i)
        ok = SUCCEEDED(
            d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(UiRenderStates[i].type), &renderStates[i]));
    for (int i = 0; ok && i < 5; ++i)
        ok = SUCCEEDED(d->GetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(UiSamplerStates[i].type),
                                          &samplerStates[i]));
    for (int i = 0; ok && i < 9; ++i)
        ok = SUCCEEDED(d->GetTextureStageState(
            0, static_cast<D3DTEXTURESTAGESTATETYPE>(UiStageStates[i].type), &stageStates[i]));
    ok = ok && SUCCEEDED(d->GetTextureStageState(1, D3DTSS_COLOROP, &stage1ColourOp));
    captured = ok;
    return ok;
}

// Writes state back only after a complete capture; a partial one would put default values on the
// device.
void UiStateBackup::Restore() {
    IDirect3DDevice9* d = device;
    if (captured) {
        DeviceState::SetVertexShader(d, vertexShader);
        DeviceState::SetPixelShader(d, pixelShader);
        if (fvf != 0)
            DeviceState::SetFVF(d, fvf);
        else
            DeviceState::SetVertexDeclaration(d, declaration);
        {
            DeviceLock lock;
            DeviceState::SetStreamSource(d, 0, {stream, streamOffset, streamStride});
        }
        DeviceState::SetStreamSourceFreq(d, 0, streamFrequency);
        d->SetTexture(0, texture);
        d->SetViewport(&viewport);
        for (int i = 0; i < 14; ++i)
            d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(UiRenderStates[i].type), renderStates[i]);
        for (int i = 0; i < 5; ++i)
            d->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(UiSamplerStates[i].type),
                               samplerStates[i]);
        for (int i = 0; i < 9; ++i)
            d->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(UiStageStates[i].type),
                                    stageStates[i]);
        d->SetTextureStageState(1, D3DTSS_COLOROP, stage1ColourOp);
    }
    // Dropped after the device has been given the objects again. After a partial capture the
    // pointers not reached are still null and are skipped.
    DropReference(texture);
    DropReference(stream);
    DropReference(declaration);
    DropReference(pixelShader);
    DropReference(vertexShader);
}

void DrawUIFrame(vur::render::PcRenderContext* context, const UIFrame& frame) {
    if (!context || !context->device || context->device != ImageTextureCache::Device() || frame.width == 0 ||
        frame.height == 0 || !context->inScene)
        return;
    // Called before the test for batches, so a frame without any still counts towards the ageing
    // of cached images.
    ImageTextureCache::BeginUiFrame();
    if (frame.batches.empty())
        return;
    IDirect3DDevice9* device = context->device;
    StateScope scope(device);
    UiStateBackup backup;
    backup.device = device;
    // A refusal halfway through the UI state skips the drawing, yet the complete capture lets the
    // restore undo the part already set.
    if (backup.Capture() && SetUiState(device, frame))
        DrawBatches(device, frame);
    backup.Restore();
}

} // namespace Engine::Render::DX9
