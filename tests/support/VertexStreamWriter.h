// Stored vertex streams for tests: one interleaved element per vertex in the layout of a vertex format
// (0 to 8 or 16), each attribute at its offset, any room of a longer stride filled with 0xEE.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Karnwick::Testing {

struct StreamVertex {
    float position[3] = {};
    float normal[3] = {};
    std::uint16_t skin[4] = {};
    float weights[3] = {};
    float uv[2] = {};
    float extra[3] = {};
};

// The minimum stride of a format; nullopt for a format without a layout.
std::optional<std::uint32_t> StreamMinimumStride(std::uint32_t format);

// The bytes of the vertices in the format's layout; stride 0 means the minimum. A format without a
// layout is written as format 0.
std::vector<std::uint8_t> VertexStreamBytes(std::uint32_t format, std::span<const StreamVertex> vertices,
                                            std::uint32_t stride = 0);

// Vertex i of a small deterministic mesh: position (i, 2i, 3i + 0.5), normal (0, 0, 1), skin rows
// (3i mod 12, 3, 7, 0xFFFF) with weights (0.5, 0.25, 0.25), uv (0.25i, 1 - 0.25i), extra (1, 0, 0).
StreamVertex SampleStreamVertex(std::uint32_t i);
std::vector<StreamVertex> SampleStreamVertices(std::uint32_t count);

} // namespace Karnwick::Testing
