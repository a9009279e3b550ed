/*
 * Draws in screen space in three ways. DrawScreenRectangle puts four corners into a dynamic vertex
 * buffer and draws them with the shared quad indices, DrawScreenTriangles expands an indexed list
 * through BuildScreenVertices and submits it from memory, and DrawScreenAnchoredGeometry turns the
 * camera matrix and hands the geometry to the lit draw. The first two set device state directly,
 * so after drawing they call ForgetRendererState to make the renderer's cached state count as
 * stale. The expanded vertices live in one reused list, which ties DrawScreenTriangles to a single
 * thread.
 */
#include "render/dx9/generated/ScreenPrimitives.h"

#include "core/AppState.h"
#include "render/dx9/NodeGeometryDraw.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/resources/BlendModes.h"
#include "render/dx9/resources/VertexBuffers.h"
#include "render/dx9/world/DefaultTextureStages.h"
#include "render/dx9/world/FogOperations.h"
#include "render/dx9/world/LightConstants.h"
#include "render/scene/PackedColor.h"

#include <cstring>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t ScreenRectangleFormat = 12; // pre-transformed position, colour, one uv set
// DrawScreenTriangles tests this flag first, so it wins when OtherWindingFlag is set too.
constexpr std::uint32_t NoCullingFlag = 1u << 11;
constexpr std::uint32_t OtherWindingFlag = 1u << 13;

// Kept between draws so that screen drawing stops allocating once its largest list was seen (main thread).
std::vector<ScreenVertex>& ScreenVertexScratch() {
    static std::vector<ScreenVertex> vertices;
    return vertices;
}

} // namespace

// Call this after a draw that changed the device behind the renderer's records. It touches no
// device state itself; it only invalidates what the renderer remembers, so that later draws set
// their state again.
void ForgetRendererState(PcRenderContext* context) {
    if (!context)
        return;
    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    context->renderMode.lastDrawFlags = 0xFFFFFFFFu;
    context->renderMode.currentTexture = nullptr;
    // A screen draw unbinds the vertex program: the next lit draw binds its own again, even for the key
    // it bound last (a world text drawn between objects otherwise leaves them without their program).
    context->vertexShaders.keyDirty = true;
    context->vertexShaders.boundKeyValid = false;
}

// Position is in pixels, while the two scales are fractions of the viewport. Nothing is drawn when
// no buffer space can be reserved.
void DrawScreenRectangle(PcRenderContext* context, float x, float y, float widthScale, float heightScale,
                         std::uint32_t colour, std::uint32_t blendKind) {
    if (!context || !context->device)
        return;
    IDirect3DDevice9* device = context->device;
    // The low four bits of the blend kind land in bits 16-19 of the render-mode word: kind 5 gives
    // 0x50000. Higher bits are masked off so that they cannot switch on other modes.
    PcRenderContext::SetMaterialState(context, (blendKind & 0xF) << 16 | RenderModeBits::NoDepthWrite, 0, -1,
                                      0xFF000000u);
    // Direct3D 9 puts pixel centres on whole coordinates, so edges move back by half a pixel. A
    // full-width rectangle at 0 on a 1024-pixel viewport runs from -0.5 to 1023.5 and covers
    // pixels 0 to 1023.
    const float x0 = x - 0.5f;
    const float y0 = y - 0.5f;
    const float x1 = x + static_cast<float>(context->viewport.Width) * widthScale - 0.5f;
    const float y1 = y + static_cast<float>(context->viewport.Height) * heightScale - 0.5f;
    DynamicVertexBuffer* buffer =
        PcRenderContext::AcquireDynamicVertexBuffer(context, 4, sizeof(ScreenVertex), ScreenVertexFormat);
    std::uint8_t* bytes = buffer ? PcRenderContext::ReserveDynamicVertices(context, buffer, 4) : nullptr;
    if (!bytes)
        return;
    // The colour comes with red in the low byte, while a Direct3D vertex colour has blue there:
    // opaque red 0xFF0000FF becomes 0xFFFF0000.
    const std::uint32_t deviceColour = SwapRedBlue(colour);
    const ScreenVertex corners[4] = {{x0, y0, 0.0f, 1.0f, deviceColour, 0.0f, 0.0f},
                                     {x1, y0, 0.0f, 1.0f, deviceColour, 1.0f, 0.0f},
                                     {x1, y1, 0.0f, 1.0f, deviceColour, 1.0f, 1.0f},
                                     {x0, y1, 0.0f, 1.0f, deviceColour, 0.0f, 1.0f}};
    std::memcpy(bytes, corners, sizeof corners);
    // Where the reserved vertices begin in the buffer. It is the base vertex of the draw below,
    // which lets the shared quad indices start at 0.
    const std::uint32_t start = buffer->lastStart;

    // The binding: format 12 from the dynamic buffer alone; its flush commits the vertices, sets the
    // pre-transformed declaration and makes the pending key untransformed with colour and one uv set.
    ResetVertexKeyMaterial(context);
    RenderVertexBinding& binding = context->renderMode.binding;
    binding.format = ScreenRectangleFormat;
    binding.stream0 = nullptr;
    binding.stream1 = nullptr;
    binding.dynamic = buffer;
    // The bit is raised only across the texture-stage call and lowered before the vertex program
    // is bound; ForgetRendererState raises it again with the other groups.
    context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
    // The rectangle's colour and alpha come from its vertices through the fixed-function stages: a pixel
    // program a draw before it left bound would ignore them (a tint drawn through it lost its alpha).
    SetDefaultTextureStages(device);
    PcRenderContext::ApplyTextureStages(context, NoCullingFlag);
    context->renderMode.dirtyGroups &= ~DirtyGroup::VertexBinding;

    VertexShaderGenerator& generator = context->vertexShaders;
    // The rectangle uses light block 0. Key and lights are marked dirty only when the selector
    // really changes, which avoids needless work when block 0 was already selected.
    if (generator.lightBlockSelector != 0) {
        generator.lightBlockSelector = 0;
        generator.keyDirty = true;
        generator.lightsDirty = true;
    }
    // The pending key has to name the light types of the block just selected, or Bind would look
    // for a program made for another set of lights.
    generator.pendingKey.lightTypes = generator.lightBlockState[0].lightTypes;
    const bool bound = generator.Bind(nullptr, context->skinningMatrixLimit);
    if (IndexBuffer* quads = PcRenderContext::QuadIndexBuffer(context)) {
        quads->Upload();
        DeviceState::SetIndices(device, quads->buffer);
    }
    if (bound) {
        // The lock spans the flush and the draw. If the pending state cannot be flushed, the draw
        // is dropped, but the renderer state is still forgotten below.
        DeviceLock lock;
        if (SUCCEEDED(DeviceState::FlushPending(device)))
            DeviceState::DrawIndexedTriangles(device, static_cast<std::int32_t>(start), 0, 4, 0, 2);
    }
    ForgetRendererState(context);
}

// Expands the indexed triangles into a flat list with position, colour and uv resolved for each
// corner. The uv index stream must hold indexCount entries, and a colour stream that takes part
// must hold vertexCount entries, since only the position index is checked against its range.
void BuildScreenVertices(const PcRenderContext& context, const ScreenTriangles& t,
                         std::vector<ScreenVertex>& out) {
    out.clear();
    // Coordinates are on a 640 x 480 screen unless they are given in pixels. On a 1280-pixel-wide
    // target x = 100 becomes 2 * 100 - 0.5 = 199.5.
    const float sx = t.pixelUnits ? 1.0f : static_cast<float>(context.width) / 640.0f;
    const float sy = t.pixelUnits ? 1.0f : static_cast<float>(context.height) / 480.0f;
    const bool fixedAlpha = (t.word & RenderModeBits::AlphaFromFactor) != 0;
    const std::uint32_t alphaByte = std::uint32_t{t.alpha} << 24;
    // The colour of every vertex when the vertex colours do not take part.
    std::uint32_t constant = 0;
    const std::uint32_t* colours = nullptr;
    bool swapColours = false;
    std::uint32_t xorMask = 0;
    // Outside material mode the colours have red low and are swapped for the device. In material
    // mode they are passed on in the order they came.
    if (!t.materialMode) {
        constant = SwapRedBlue(t.colour);
        colours = t.colours;
        swapColours = true;
    } else {
        if (NodeUsesVertexColours(t.word)) {
            colours = t.colours;
            // Used when the mode asks for vertex colours but no stream was given: opaque black,
            // which colour source 5 below turns into 0xFF808080.
            constant = 0xFF000000u;
        } else {
            constant = t.colour;
        }
        if ((t.word & RenderModeBits::ColourSource) == 0xA000)
            xorMask = 0x808080u;
    }
    out.reserve(t.indexCount);
    for (std::uint32_t i = 0; i < t.indexCount; ++i) {
        const std::uint16_t p = t.indices[i];
        if (p >= t.vertexCount)
            continue;
        ScreenVertex& v = out.emplace_back();
        v.x = sx * t.positions[3 * std::size_t{p}] - 0.5f;
        v.y = sy * t.positions[3 * std::size_t{p} + 1] - 0.5f;
        std::uint32_t c = colours ? colours[p] : constant;
        if (colours && swapColours)
            c = SwapRedBlue(c);
        c ^= xorMask;
        // Comes last so that the fixed alpha replaces whatever the colour carried: alpha 0x80
        // turns 0xFF102030 into 0x80102030.
        if (fixedAlpha)
            c = (c & 0x00FFFFFFu) | alphaByte;
        v.colour = c;
        const std::uint16_t uvIndex = t.uvIndices[i];
        float u = 0.0f, w = 0.0f;
        // A uv index out of range falls back to (0, 0) and keeps the vertex; a uv matrix then
        // still adds its offset.
        if (uvIndex < t.uvCount) {
            u = t.uvs[2 * std::size_t{uvIndex}];
            w = t.uvs[2 * std::size_t{uvIndex} + 1];
        }
        if (const float* m = t.uvMatrix) {
            // The matrix is stored by columns with the offset in the last pair: {1, 0, 0, 1, 0.25,
            // 0} moves u from 0.5 to 0.75 and leaves v alone.
            v.u = m[0] * u + m[2] * w + m[4];
            v.v = m[1] * u + m[3] * w + m[5];
        } else {
            v.u = u;
            v.v = w;
        }
    }
}

// Colours and texture are optional, the other streams are required. The call must come while the
// context is in a scene.
void DrawScreenTriangles(PcRenderContext* context, const ScreenTriangles& t) {
    if (!context || !context->device || !context->inScene || !t.positions || !t.indices || !t.uvIndices ||
        !t.uvs || t.indexCount < 3)
        return;
    std::vector<ScreenVertex>& vertices = ScreenVertexScratch();
    BuildScreenVertices(*context, t, vertices);
    if (vertices.size() < 3)
        return;
    IDirect3DDevice9* device = context->device;
    const std::uint32_t word = t.word;
    // The vertices are already in screen space, so no vertex program may run on them, and depth,
    // lighting and fog are switched off below.
    DeviceState::SetVertexShader(device, nullptr);
    DeviceState::SetRenderState(device, D3DRS_ZENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_ZWRITEENABLE, FALSE);
    DeviceState::SetRenderState(device, D3DRS_LIGHTING, FALSE);
    DeviceState::SetRenderState(device, D3DRS_FOGENABLE, FALSE);
    DeviceState::SetTexture(device, 0, t.texture);
    DeviceState::SetTexture(device, 1, nullptr);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSU,
                                 word & RenderModeBits::WrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_ADDRESSV,
                                 word & RenderModeBits::WrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    const std::uint32_t filter = word & RenderModeBits::Filtered ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MAGFILTER, filter);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MINFILTER, filter);
    DeviceState::SetSamplerState(device, 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXCOORDINDEX, 0);
    // The uv matrix was applied when the vertices were built; a texture transform left on by an
    // earlier draw would change the coordinates a second time.
    DeviceState::SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    // Texture times diffuse (colour doubled), stage 1 off; without a texture the diffuse alone.
    SetDefaultTextureStages(device);
    // Has to follow the default stages, which it partly overrides. Selecting the diffuse alone
    // also leaves out the doubling, so a colour of 0x40 stays 0x40.
    if (!t.texture) {
        DeviceState::SetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        DeviceState::SetTextureStageState(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    ApplyBlendMode(device, Core::CurrentGame(), word);
    DeviceState::SetRenderState(device, D3DRS_ALPHATESTENABLE, word & RenderModeBits::AlphaTest ? TRUE : FALSE);
    // The normal test keeps pixels whose alpha is above the reference, so reference 0 drops only
    // fully clear ones; the other mode keeps those below it.
    DeviceState::SetRenderState(device, D3DRS_ALPHAFUNC,
                                word & RenderModeBits::AlphaTestBelow ? D3DCMP_LESS : D3DCMP_GREATER);
    DeviceState::SetRenderState(device, D3DRS_ALPHAREF, t.alphaReference);
    // Culling follows the context's render flags and not the render-mode word of the triangles.
    const std::uint32_t flags = context->flagWords.render;
    DeviceState::SetRenderState(device, D3DRS_CULLMODE,
                                flags & NoCullingFlag      ? D3DCULL_NONE
                                : flags & OtherWindingFlag ? D3DCULL_CCW
                                                           : D3DCULL_CW);
    DeviceState::SetFVF(device, ScreenVertexFormat);
    // The device reads the vertices during the call and keeps no pointer to them, so the scratch
    // list can be refilled by the next draw. The division drops an incomplete last triangle.
    DeviceState::DrawPrimitiveUP(device, D3DPT_TRIANGLELIST, static_cast<std::uint32_t>(vertices.size() / 3),
                                 vertices.data(), sizeof(ScreenVertex));
    ForgetRendererState(context);
}

// Needs a view frame, whose camera and field of view it uses. It draws through the renderer's own
// lit path and therefore does not forget the renderer state afterwards.
void DrawScreenAnchoredGeometry(PcRenderContext* context, const AnchoredGeometry& g, std::uint32_t renderFlags) {
    if (!context || !context->viewFrame)
        return;
    // The camera-facing matrix: rows -row0, -row2, -row1 of the camera, then its position.
    const Math::Transform::Value camera = ViewCameraRecord(*context->viewFrame);
    Math::Transform::Value facing = camera;
    const int order[3] = {0, 2, 1};
    // An identity camera gives the rows (-1, 0, 0), (0, 0, -1) and (0, -1, 0). Swapping two rows
    // mirrors the matrix and negating three mirrors it back, so handedness is kept; changing just
    // one of the two would reverse the triangles' winding. Row 3 keeps the camera position from
    // the copy.
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 4; ++k)
            facing.m[row][k] = k < 3 ? -camera.m[order[row]][k] : 0.0f;
    // Fog is applied with no record before the draw, so this geometry does not take over the fog
    // record of an earlier one.
    ApplyFog(context, nullptr);
    LitDrawInputs draw;
    draw.positions = g.positions;
    draw.vertexCount = g.vertexCount;
    draw.positionIndices = g.indices;
    draw.uvIndices = g.uvIndices;
    draw.uvs = g.uvs;
    draw.uvCount = g.uvCount;
    draw.firstIndex = 0;
    draw.indexCount = g.indexCount;
    // The first vertex colour stands for the whole material; without colours it is 0.
    draw.materialColour = g.colours && g.colourCount > 0 ? g.colours[0] : 0;
    // The turned matrix goes in as the draw's camera, not as a world transform of the geometry.
    draw.camera = facing;
    draw.fov = context->viewFrame->fov;
    draw.word = 0;
    draw.drawFlags = renderFlags;
    draw.alpha = 0xFF;
    draw.colours = g.colours;
    draw.colourCount = g.colourCount;
    draw.textureSelector = -1;
    PcRenderContext::DrawLitPrimitives(context, draw);
}

} // namespace Engine::Render::DX9
