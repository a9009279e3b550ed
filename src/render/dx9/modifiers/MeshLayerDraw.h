// One material layer over a generated triangle mesh (the first game's effect batches drawn at once): the
// mesh's vertices as pre-lit vertices (position, colour, uv) drawn from user memory under the current
// world transform.
#pragma once

#include <cstdint>
#include <span>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render {
struct Material;
struct MaterialLayer;
} // namespace Engine::Render

namespace Engine::Render::DX9 {

// The mesh: 3 floats a position, 2 a uv, colours red in the low byte; the vertices drawn are as many as
// the colours (and no more than the positions and uvs give).
struct GeneratedMesh {
    std::span<const float> positions;
    std::span<const float> uvs;
    std::span<const std::uint16_t> indices;
    std::span<const std::uint32_t> colours;
};

// The pre-lit colour of a vertex by the render-mode word's colour source (bits 13-15): 1, 3 and 5 give 0,
// 2 the material colour, 4 0x808080, 0, 6 and 7 the mesh colour; the fixed alpha with bit 10, else alpha
// 0xFF for sources 1, 2 and 4; source 5 then XORs 0x808080. Red in the low byte (swapped by the draw).
std::uint32_t MeshLayerColour(std::uint32_t word, std::uint32_t meshColour, std::uint32_t materialColour,
                              std::uint8_t fixedAlpha);

// Nothing for a layer with bit 11 (word 7 and id -1 without a layer), without a device, or when the
// vertex program cannot be bound; an index past the drawn vertices draws nothing.
void DrawMeshLayer(vur::render::PcRenderContext* context, const Material* material, const GeneratedMesh& mesh,
                   const MaterialLayer* layer);

} // namespace Engine::Render::DX9
