/*
 * Draws the heat shimmer as grids of screen-space vertices that sample a displaced copy of the
 * scene. ApplyHeatShimmer first has BuildHeatShimmerPatches refill the context's patch list, then
 * copies the scene into texture B, sets up the device and hands over to DrawPatches. DrawPatches
 * sends the list's ranges one after another through a single shared vertex buffer, each with its
 * own bump strength. The copy has to be made before the first patch is drawn, because the patches
 * read B while the target under them changes.
 */
#include "render/dx9/screen/HeatShimmerPatches.h"

#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/ReleaseAndClear.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/screen/ScreenEffectsPass.h"
#include "render/dx9/world/CameraOperations.h"
#include "world/view/ViewProjection.h"

#include <bit>
#include <cstring>

namespace Engine::Render::DX9 {
namespace {

using vur::render::PcRenderContext;
namespace Effects = FX::ScreenEffects;

constexpr std::uint32_t PatchRenderWord = 0x4000;
constexpr std::uint32_t PatchColourFactor = 0xFF000000u;
constexpr std::uint32_t PatchPixelProfile = 38;
// The grid's 36 points are 6 by 6, which makes 5 x 5 cells of two triangles: the 50 triangles
// below. The shared index buffer has to describe this same grid.
constexpr std::uint32_t PatchVertexCount = Effects::HeatGridSide * Effects::HeatGridSide;
constexpr std::uint32_t PatchTriangles = 50;
// Position with rhw takes 16 bytes, the diffuse colour 4 and two texture coordinate pairs 16, so a
// vertex is 36 bytes. The assertion ties the vertex struct to this layout; change both together.
constexpr std::uint32_t PatchVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
static_assert(sizeof(Effects::HeatShimmerVertex) * PatchVertexCount == 36 * 36);

void SetPatchSamplers(IDirect3DDevice9* device) {
    // The noise wraps, so coordinates outside 0 to 1 continue the pattern instead of smearing its
    // edge.
    const std::uint32_t noise[][2] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
                                      {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP},
                                      {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
                                      {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                                      {D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
    for (const auto& [type, value] : noise)
        DeviceState::SetSamplerState(device, 0, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    // The scene copy is clamped, so a displacement past the screen's edge repeats the edge texel
    // and does not bring in the opposite side.
    const std::uint32_t scene[][2] = {{D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
                                      {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
                                      {D3DSAMP_BORDERCOLOR, 0},
                                      {D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
                                      {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                                      {D3DSAMP_MIPFILTER, D3DTEXF_NONE}};
    for (const auto& [type, value] : scene)
        DeviceState::SetSamplerState(device, 1, static_cast<D3DSAMPLERSTATETYPE>(type), value);
}

// Stage 1's bump-environment matrix (scale, 0, 0, scale).
void SetBumpScale(IDirect3DDevice9* device, float scale) {
    // Texture stage states take 32-bit words, so the float goes in as its bit pattern and not as a
    // converted integer: 0.5 is sent as 0x3F000000.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(scale);
    DeviceState::SetTextureStageState(device, 1, D3DTSS_BUMPENVMAT00, bits);
    // With the off-diagonal terms at zero, the noise's first component moves only u and its second
    // only v.
    DeviceState::SetTextureStageState(device, 1, D3DTSS_BUMPENVMAT01, 0);
    DeviceState::SetTextureStageState(device, 1, D3DTSS_BUMPENVMAT10, 0);
    DeviceState::SetTextureStageState(device, 1, D3DTSS_BUMPENVMAT11, bits);
}

// Each patch's 36 vertices through the dynamic buffer (locked with discard), 50 indexed triangles.
bool DrawPatches(PcRenderContext* context) {
    IDirect3DDevice9* device = context->device;
    const Effects::HeatShimmerList& list = context->heatShimmerPatches;
    IDirect3DVertexBuffer9* vertices = context->noise.gridVertices;
    // The renderer's own binding no longer describes stream 0.
    context->renderMode.binding.sentStream0 = nullptr;
    context->renderMode.dirtyGroups |= DirtyGroup::VertexBinding;
    // Held over the whole loop, as the buffer is locked and unlocked directly between the draws.
    DeviceLock lock;
    DeviceState::SetStreamSourceLocked(device, 0, vertices, 0, sizeof(Effects::HeatShimmerVertex));
    DeviceState::SetIndices(device, context->noise.gridIndices);
    bool drawn = false;
    // A range that would read past the vertex list is skipped. With 72 vertices, a range starting
    // at 36 is drawn (36 + 36 = 72) and one starting at 37 is not.
    for (const Effects::HeatShimmerRange& range : list.ranges) {
        if (static_cast<std::size_t>(range.firstVertex) + PatchVertexCount > list.vertices.size())
            continue;
        SetBumpScale(device, range.strength);
        void* bytes = nullptr;
        // Discard hands out fresh storage while earlier draws may still be reading the old
        // contents, so each patch can start at vertex 0. A failed lock loses only this patch.
        if (FAILED(vertices->Lock(0, 0, &bytes, D3DLOCK_DISCARD)) || !bytes)
            continue;
        std::memcpy(bytes, &list.vertices[range.firstVertex],
                    PatchVertexCount * sizeof(Effects::HeatShimmerVertex));
        vertices->Unlock();
        // The draw stands left of the "or" so that it runs even after an earlier patch succeeded;
        // the result is true once at least one patch was drawn.
        drawn =
            SUCCEEDED(DeviceState::DrawIndexedTriangles(device, 0, 0, PatchVertexCount, 0, PatchTriangles)) ||
            drawn;
    }
    return drawn;
}

} // namespace

bool BuildHeatShimmerPatches(PcRenderContext* context) {
    Math::Transform::Value camera;
    if (!context || !context->viewFrame || !AppliedCamera(context, camera))
        return false;
    // The renderer's projection turns y up for Direct3D's clip space; the patches are placed in pixel rows
    // that run down the screen, as the scene's own projection places them: y negated in each row.
    Math::Matrix4 projection;
    // Only this local copy is negated; the view frame's own projection keeps its sign for its
    // other readers.
    std::memcpy(projection.m, context->viewFrame->projection, sizeof projection.m);
    for (auto& row : projection.m)
        row[1] = -row[1];
    Effects::BuildHeatShimmer(camera, projection, context->width, context->height,
                              context->heatShimmerPatches);
    return true;
}

bool ApplyHeatShimmer(PcRenderContext* context, IDirect3DSurface9* a, IDirect3DTexture9* textureB) {
    if (!context || !context->device || !a || !Config::CurrentSettings().video.heatShimmeringEnabled)
        return false;
    // The list is rebuilt before the resources are checked, so it is current even when nothing can
    // be drawn.
    if (!BuildHeatShimmerPatches(context))
        return false;
    const NoiseResources& noise = context->noise;
    if (!noise.noise || !noise.gridVertices || !noise.gridIndices ||
        context->heatShimmerPatches.ranges.empty())
        return false;
    // GetSurfaceLevel adds a reference, which the release at the end gives back; no return may be
    // added in between without releasing it.
    IDirect3DSurface9* b = nullptr;
    if (!textureB || FAILED(textureB->GetSurfaceLevel(0, &b)) || !b)
        return false;
    IDirect3DDevice9* device = context->device;
    // Texture B must not be bound for sampling while it is the destination of the copy.
    for (std::uint32_t stage = 0; stage <= 3; ++stage)
        DeviceState::SetTexture(device, stage, nullptr);
    // All patches sample this one copy, so where two overlap the later one displaces the original
    // scene and not the earlier patch's output.
    DeviceState::StretchRect(device, a, b);
    SetFullViewport(context, context->width, context->height);
    // The vertices are already in pixels, so both matrices are set to identity.
    ShaderTransforms::SetModelView(context->shaderTransforms, context->vertexShaders,
                                   Math::Matrix4::Identity());
    ShaderTransforms::SetProjection(context->shaderTransforms, context->vertexShaders,
                                    Math::Matrix4::Identity());
    PcRenderContext::SetMaterialState(context, PatchRenderWord, 0, -1, PatchColourFactor);
    PcRenderContext::ApplyTextureStages(context, context->flagWords.render);
    // A failed bind is only remembered here, so that the cleanup below still runs.
    const bool bound = context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit);
    // Textures, samplers and blending are set after the material state and its stages, so that
    // these values are the ones in force for the draw.
    DeviceState::SetTexture(device, 0, noise.noise);
    DeviceState::SetTexture(device, 1, textureB);
    PcRenderContext::BindPixelShaderProfile(context, PatchPixelProfile);
    SetPatchSamplers(device);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, TRUE);
    DeviceState::SetRenderState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    DeviceState::SetRenderState(device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DeviceState::SetRenderState(device, D3DRS_FOGENABLE, FALSE);
    DeviceState::SetFVF(device, PatchVertexFvf);
    const bool drawn = bound && DrawPatches(context);
    // B is unbound before its surface is released, leaving it free to be a copy destination again.
    DeviceState::SetTexture(device, 0, nullptr);
    DeviceState::SetTexture(device, 1, nullptr);
    DeviceState::SetRenderState(device, D3DRS_ALPHABLENDENABLE, FALSE);
    ReleaseAndClear(b);
    return drawn;
}

} // namespace Engine::Render::DX9
