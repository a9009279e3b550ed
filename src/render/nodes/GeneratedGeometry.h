// The generated-geometry record that effect code fills and both renderers draw with a material node:
// positions (3 floats per vertex), texture coordinates (2 floats per vertex), 16-bit triangle indices and
// packed colours (one per vertex), and a byte that says the colours are already in the renderers' order.
#pragma once

#include <cstdint>
#include <vector>

namespace vur::ziz {

struct GeneratedGeometry {
    std::vector<float> positions;
    std::vector<float> textureCoordinates;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> colours;
    std::uint8_t coloursInRendererOrder = 0;

    // Empties the four lists, keeping their capacity.
    void Clear() {
        positions.clear();
        textureCoordinates.clear();
        indices.clear();
        colours.clear();
    }
    // Room for the vertices and indices, so that filling does not grow the lists.
    void Reserve(std::size_t vertices, std::size_t indexCount) {
        positions.reserve(3 * vertices);
        textureCoordinates.reserve(2 * vertices);
        colours.reserve(vertices);
        indices.reserve(indexCount);
    }
    std::size_t VertexCount() const { return positions.size() / 3; }
};

} // namespace vur::ziz
