/*
 * Turns a layer's flag word and a generated mesh into one draw from user memory. The mesh is
 * checked before any render mode is changed; then the material state, texture stages and vertex
 * program are set in that order, and the vertices are packed last. The word's colour source is
 * read twice, once for the material colour given to the device state and once for the colour of
 * each vertex.
 */
#include "render/dx9/modifiers/MeshLayerDraw.h"

#include "render/Material.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/generated/LayeredGeometry.h"
#include "render/dx9/resources/MaterialColour.h"
#include "render/dx9/world/LightConstants.h"

#include <algorithm>
#include <vector>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t MeshLayerOff = 0x800;
constexpr std::uint32_t MeshLayerFixedAlpha = 0x400;
constexpr std::uint32_t DefaultMeshLayerWord = 7;
// Pre-lit vertices: position, colour, one uv set.
constexpr std::uint32_t PreLitFormat = 10;
// Depth test on, no culling.
constexpr std::uint32_t MeshLayerDrawFlags = 0x1000800;

struct PreLitVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(PreLitVertex) == 24);

// Exchanges the lowest and the third byte and keeps green and alpha: 0x80112233 becomes
// 0x80332211. Direct3D vertex colours have red in bits 16 to 23.
std::uint32_t SwapRedAndBlue(std::uint32_t c) {
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
}

} // namespace

std::uint32_t MeshLayerColour(std::uint32_t word, std::uint32_t meshColour, std::uint32_t materialColour,
                              std::uint8_t fixedAlpha) {
    const std::uint32_t source = word >> 13 & 0x7;
    std::uint32_t colour = 0;
    switch (source) {
    case 2:
        colour = materialColour;
        break;
    case 4:
        colour = 0x808080u;
        break;
    case 0:
    case 6:
    case 7:
        colour = meshColour;
        break;
    default:
        break;
    }
    // The fixed alpha wins over the source's own rule. Word 0x4400 is source 2 with bit 10, so
    // material colour 0x00112233 and fixed alpha 0x80 give 0x80112233. Without bit 10, sources 0,
    // 6 and 7 keep the mesh colour's alpha.
    if (word & MeshLayerFixedAlpha)
        colour = (colour & 0x00FFFFFFu) | std::uint32_t{fixedAlpha} << 24;
    else if (source == 1 || source == 2 || source == 4)
        colour |= 0xFF000000u;
    if (source == 5)
        colour ^= 0x808080u;
    return colour;
}

void DrawMeshLayer(PcRenderContext* context, const Material* material, const GeneratedMesh& mesh,
                   const MaterialLayer* layer) {
    const std::uint32_t word = layer ? layer->layerFlags : DefaultMeshLayerWord;
    if (!context || !context->device || (word & MeshLayerOff))
        return;
    // The spans may differ in length, and the shortest bounds the packing loop: 4 colours, 15
    // position floats and 6 uv floats give min(4, 5, 3) = 3 vertices.
    const std::size_t count =
        std::min({mesh.colours.size(), mesh.positions.size() / 3, mesh.uvs.size() / 2});
    if (count == 0 || mesh.indices.size() < 3)
        return;
    // The indices address the packed array directly, so one index at or above count would read
    // past its end.
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(), [count](std::uint16_t i) { return i >= count; }))
        return;
    IDirect3DBaseTexture9* texture = layer ? LayerDeviceTexture(layer->textureKey) : nullptr;
    // Read as a signed 16-bit number, so a slot of 0xFFFF becomes -1, the same selector as no
    // texture.
    const std::int32_t selector = layer && texture ? static_cast<std::int16_t>(layer->textureSlot) : -1;
    ResetVertexKeyMaterial(context);
    const std::uint32_t materialColour = material ? MaterialDrawColour(*material) : 0xFFFFFFu;
    const std::uint8_t fixedAlpha = layer ? layer->alpha : 0xFF;
    const std::uint32_t source = word >> 13 & 0x7;
    const std::uint32_t rgb = source == 2 ? (materialColour & 0xFFFFFFu) : (source == 4 || source == 5) ? 0x808080u : 0u;
    const std::uint32_t alpha = (word & MeshLayerFixedAlpha) ? fixedAlpha : 0xFFu;
    PcRenderContext::SetMaterialState(context, word, 0, selector, rgb | alpha << 24);
    context->renderMode.currentTexture = texture;

    context->renderMode.dirtyGroups = 0xFFFFFFFFu;
    RenderVertexBinding& binding = context->renderMode.binding;
    // The streams are cleared because the vertices come from user memory; the format still has to
    // match PreLitVertex.
    binding.format = PreLitFormat;
    binding.stream0 = nullptr;
    binding.stream1 = nullptr;
    binding.dynamic = nullptr;
    PcRenderContext::ApplyTextureStages(context, MeshLayerDrawFlags);
    if (!context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit))
        return;

    // Kept between calls to reuse its capacity, so calls must not overlap.
    static std::vector<PreLitVertex> vertices;
    vertices.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t colour = MeshLayerColour(word, mesh.colours[i], materialColour, fixedAlpha);
        vertices[i] = {mesh.positions[3 * i], mesh.positions[3 * i + 1], mesh.positions[3 * i + 2],
                       SwapRedAndBlue(colour), mesh.uvs[2 * i], mesh.uvs[2 * i + 1]};
    }
    DeviceState::DrawIndexedTrianglesUP(context->device, static_cast<std::uint32_t>(count),
                                        static_cast<std::uint32_t>(mesh.indices.size() / 3), mesh.indices.data(),
                                        vertices.data(), sizeof(PreLitVertex));
}

} // namespace Engine::Render::DX9
