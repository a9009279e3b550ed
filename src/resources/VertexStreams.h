// Conversion of a mesh's stored vertices (one interleaved stream in one of the game's vertex formats)
// into separate attribute arrays. The mesh reader converts while it reads (resources/GraphicMeshes.cpp),
// so the conversion lives with the readers; the record keeps the renderers' names.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Engine::Render {

struct VertexStreams {
    std::vector<float> positions;           // 3 per vertex
    std::vector<float> normals;             // 3 per vertex; empty for formats 0 and 1
    std::vector<float> textureCoordinates;  // 2 per vertex
    std::vector<std::uint16_t> skinIndices; // 4 per vertex; formats 3 and 7 only
    std::vector<float> skinWeights;         // 3 per vertex; formats 3 and 7 only
    std::vector<float> extraVectors;        // 3 per vertex (the tangent); formats 6, 7, 8 and 16 only
    std::uint8_t valid = 0;
};

// Byte offsets of the attributes inside one element of a format; -1 where the format has none.
struct VertexFormatLayout {
    int normal = -1;
    int skinIndices = -1;
    int skinWeights = -1;
    int textureCoordinate = -1;
    int extraVector = -1;
    std::uint32_t minimumStride = 0;
};

// The layout of a format (0 to 8 or 16); null for any other.
const VertexFormatLayout* FindVertexFormat(std::uint32_t format);

// The streams of count vertices of the format laid out stride bytes apart. Invalid (valid 0, every array
// empty) for another format, a count of 0, a stride below the format's minimum or fewer than
// count x stride bytes (the product taken in 64 bits). Bytes past the attributes of a longer stride are
// skipped.
VertexStreams ConvertVertexStream(std::uint32_t format, std::uint32_t count, std::uint32_t stride,
                                  std::span<const std::uint8_t> bytes);

} // namespace Engine::Render
