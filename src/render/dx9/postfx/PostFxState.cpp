/*
 * Puts the device into a flat, two-dimensional state and draws textured rectangles in pixel
 * coordinates for the screen passes. DrawPostFxRect goes through DrawPostFxRectTaps, which writes
 * four vertices into the context's shared dynamic buffer and draws them with its quad index
 * buffer. The rectangle calls set only the vertex format, stream 0 and the indices, so textures,
 * blending and the render target must be in place before them. SetScreenQuadInput serves a
 * separate path, where the caller feeds vertices from its own memory.
 */
#include "render/dx9/postfx/PostFxState.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/postfx/PostFxResources.h"
#include "render/dx9/world/LightConstants.h"

#include <cstring>

namespace Engine::Render::DX9 {

using vur::render::PcRenderContext;

// Results of the single state calls are dropped: false means a missing context or device, or a
// vertex program that could not be bound.
bool ResetPostFxState(PcRenderContext* context) {
    if (!context || !context->device)
        return false;
    IDirect3DDevice9* device = context->device;
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ALPHATESTENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_COLORWRITEENABLE,
                                D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                    D3DCOLORWRITEENABLE_BLUE);
    DeviceState::SetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    DeviceState::SetRenderState(device, D3DRS_FOGENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ZENABLE, FALSE);
    for (std::uint32_t stage = 0; stage < 4; ++stage) {
        DeviceState::SetTextureStageState(device, stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        DeviceState::SetTextureStageState(device, stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_BORDERCOLOR, 0);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        DeviceState::SetSamplerState(device, stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    // The reset comes before Bind, which would otherwise work from the material fields of the last
    // draw.
    ResetVertexKeyMaterial(context);
    return context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit);
}

bool DrawPostFxRect(PcRenderContext* context, const PostFxRect& rect, std::uint32_t colour,
                    const PostFxRect& uv) {
    static constexpr float NoOffsets[4][2] = {};
    return DrawPostFxRectTaps(context, rect, colour, uv, NoOffsets);
}

bool DrawPostFxRectTaps(PcRenderContext* context, const PostFxRect& rect, std::uint32_t colour,
                        const PostFxRect& uv, const float (&offsets)[4][2]) {
    if (!context || !context->device)
        return false;
    DynamicVertexBuffer* buffer = context->postFxTargets.vertexBuffer;
    IndexBuffer* quad = context->postFxTargets.quadIndexBuffer;
    if (!buffer || !quad)
        return false;
    IDirect3DDevice9* device = context->device;
    const float corners[4][4] = {{rect.x0, rect.y0, uv.x0, uv.y0},
                                 {rect.x1, rect.y0, uv.x1, uv.y0},
                                 {rect.x1, rect.y1, uv.x1, uv.y1},
                                 {rect.x0, rect.y1, uv.x0, uv.y1}};
    std::uint8_t* bytes = PcRenderContext::ReserveDynamicVertices(context, buffer, 4);
    for (int i = 0; i < 4; ++i) {
        PostFxVertex vertex;
        // Direct3D 9 puts pixel centres on whole coordinates. A rectangle from 0 to 640 becomes
        // -0.5 to 639.5, so pixel 0 samples u = 0.5/640, the middle of the first texel of a
        // 640-wide texture.
        vertex.x = corners[i][0] - 0.5f;
        vertex.y = corners[i][1] - 0.5f;
        vertex.colour = colour;
        for (int set = 0; set < 4; ++set) {
            // Offsets are in texture units, not texels: one texel to the right in a 256-wide
            // texture is 1/256 = 0.00390625.
            vertex.uv[set][0] = corners[i][2] + offsets[set][0];
            vertex.uv[set][1] = corners[i][3] + offsets[set][1];
        }
        std::memcpy(bytes + i * sizeof(PostFxVertex), &vertex, sizeof(PostFxVertex));
    }
    buffer->Commit();
    quad->Upload();
    if (!buffer->buffer || !quad->buffer)
        return false;
    // The renderer's own binding no longer describes stream 0.
    context->renderMode.binding.sentStream0 = nullptr;
    // Marked before the device calls, so the renderer sends its stream again even when one of them
    // fails.
    context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
    {
        // The lock covers the three bindings as a group and ends with this block, before the draw
        // call.
        DeviceLock lock;
        if (FAILED(DeviceState::SetFVF(device, PostFxVertexFormat)) ||
            FAILED(DeviceState::SetStreamSourceLocked(device, 0, buffer->buffer, 0, PostFxVertexStride)) ||
            FAILED(DeviceState::SetIndices(device, quad->buffer)))
            return false;
    }
    // The base vertex moves the quad's indices to where this reservation landed: with lastStart 8,
    // indices 0 to 3 read vertices 8 to 11.
    return SUCCEEDED(
        DeviceState::DrawIndexedTriangles(device, static_cast<std::int32_t>(buffer->lastStart), 0, 4, 0, 2));
}

bool SetScreenQuadInput(IDirect3DDevice9* device) {
    bool set = true;
    // The device call is the argument, so it has run before the result is combined; one failure
    // sticks without stopping the later calls.
    const auto keep = [&set](HRESULT result) { set = SUCCEEDED(result) && set; };
    keep(DeviceState::SetDepthStencilSurface(device, nullptr));
    keep(DeviceState::SetVertexShader(device, nullptr));
    keep(DeviceState::SetFVF(device, D3DFVF_XYZRHW | D3DFVF_TEX1));
    keep(DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0));
    keep(DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
    keep(DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE));
    for (std::uint32_t sampler = 1; sampler <= 3; ++sampler)
        keep(DeviceState::SetTexture(device, sampler, nullptr));
    return set;
}

} // namespace Engine::Render::DX9
