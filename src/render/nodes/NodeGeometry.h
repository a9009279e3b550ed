// The triangles a render node becomes: plain lists that the renderers copy into their own vertex formats.
// Positions are world space (screen pixels for the screen-space types), colours packed 0xAARRGGBB, indices
// 16-bit and restarting at 0 in every record, so one record is one draw. A record whose index list is
// empty draws nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace vur::ziz {

struct NodeGeometry {
    std::vector<float> positions;          // x, y, z per vertex
    std::vector<float> uvs;                // u, v per vertex, or a pool that uvIndices addresses
    std::vector<std::uint16_t> indices;    // three per triangle
    std::vector<std::uint32_t> colours;    // one per vertex; may be empty
    std::vector<std::uint16_t> uvIndices;  // empty, or one per entry of indices
    std::vector<float> normals;            // empty, or x, y, z per vertex
    std::uint8_t flag = 0;

    // Takes over each of the source's lists (leaving them empty) and copies its flag.
    static NodeGeometry& MoveFrom(NodeGeometry& out, NodeGeometry& source);
    // Every list empty, capacity kept; the flag 0.
    static void Clear(NodeGeometry& record);

    std::size_t VertexCount() const { return positions.size() / 3; }
    // Room for that many vertices (positions, one UV entry and one colour each) and indices, so that
    // filling them does not grow the lists.
    void Reserve(std::size_t vertices, std::size_t indexCount) {
        positions.reserve(3 * vertices);
        uvs.reserve(2 * vertices);
        colours.reserve(vertices);
        indices.reserve(indexCount);
    }
};

// A record with the texture frame it is drawn with.
struct NodeGeometryBatch {
    NodeGeometry geometry;
    std::int32_t frameIndex = 0;
};

// Where a screen-space node lands: node coordinate (x, y) goes to (x * width + offsetX, y * height + offsetY).
struct NodeSlotScreen {
    float width = 0.0f;
    float height = 0.0f;
    std::int32_t offsetX = 0;
    std::int32_t offsetY = 0;
};

} // namespace vur::ziz
